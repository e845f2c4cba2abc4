#include "convert/SourceReader.h"

#include <archive.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>

#include "base/Error.h"

namespace corvantis {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::size_t kMagicSize = 6;

[[noreturn]] void ThrowIo(const std::string& path, const std::string& reason) {
    throw Error(ErrorCode::Io, path + ": " + reason);
}

[[noreturn]] void ThrowErrno(const std::string& path, int error) {
    ThrowIo(path, std::strerror(error));
}

// The file descriptor with the bytes already taken to recognise the format
// handed out first.
class RawInput {
public:
    RawInput(int fd, std::string path, std::string peeked)
        : m_fd(fd), m_path(std::move(path)), m_peeked(std::move(peeked)) {}

    std::size_t Read(char* buffer, std::size_t size) {
        if (m_peekedPos < m_peeked.size()) {
            std::size_t n = std::min(size, m_peeked.size() - m_peekedPos);
            std::memcpy(buffer, m_peeked.data() + m_peekedPos, n);
            m_peekedPos += n;
            m_consumed += n;
            return n;
        }
        for (;;) {
            ssize_t n = ::read(m_fd, buffer, size);
            if (n >= 0) {
                m_consumed += static_cast<std::uint64_t>(n);
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) ThrowErrno(m_path, errno);
        }
    }
    std::uint64_t Consumed() const { return m_consumed; }
    const std::string& Path() const { return m_path; }

private:
    int m_fd;
    std::string m_path;
    std::string m_peeked;
    std::size_t m_peekedPos = 0;
    std::uint64_t m_consumed = 0;
};

class PlainSource final : public ByteSource {
public:
    explicit PlainSource(RawInput input) : m_input(std::move(input)) {}
    std::size_t Read(char* buffer, std::size_t size) override { return m_input.Read(buffer, size); }
    std::uint64_t Consumed() const override { return m_input.Consumed(); }

private:
    RawInput m_input;
};

// gzip through zlib. Members follow one another (logrotate and `cat a.gz
// b.gz` make such files); zero bytes after the last member are padding.
class GzipSource final : public ByteSource {
public:
    explicit GzipSource(RawInput input) : m_input(std::move(input)), m_in(kBufferSize) {
        if (inflateInit2(&m_stream, 15 + 16) != Z_OK) ThrowIo(m_input.Path(), "cannot start gzip decoder");
    }
    ~GzipSource() override { inflateEnd(&m_stream); }
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override {
        if (size > std::numeric_limits<uInt>::max()) size = std::numeric_limits<uInt>::max();
        m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
        m_stream.avail_out = static_cast<uInt>(size);
        while (m_stream.avail_out == size) {
            if (m_stream.avail_in == 0 && !FillInput()) {
                if (m_inMember) ThrowIo(m_input.Path(), "unexpected end of gzip data");
                break;
            }
            if (!m_inMember) {
                // Between members: skip padding, then start the next member.
                while (m_stream.avail_in > 0 && *m_stream.next_in == 0) {
                    ++m_stream.next_in;
                    --m_stream.avail_in;
                }
                if (m_stream.avail_in == 0) continue;
                inflateReset(&m_stream);
                m_inMember = true;
            }
            int rc = inflate(&m_stream, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                m_inMember = false;
            } else if (rc == Z_BUF_ERROR) {
                continue;  // needs more input
            } else if (rc != Z_OK) {
                ThrowIo(m_input.Path(),
                        std::string("invalid gzip data: ") + (m_stream.msg ? m_stream.msg : "corrupt stream"));
            }
        }
        return size - m_stream.avail_out;
    }
    std::uint64_t Consumed() const override { return m_input.Consumed() - m_stream.avail_in; }

private:
    bool FillInput() {
        if (m_inputEnded) return false;
        std::size_t n = m_input.Read(m_in.data(), m_in.size());
        if (n == 0) {
            m_inputEnded = true;
            return false;
        }
        m_stream.next_in = reinterpret_cast<Bytef*>(m_in.data());
        m_stream.avail_in = static_cast<uInt>(n);
        return true;
    }

    RawInput m_input;
    std::vector<char> m_in;
    z_stream m_stream{};
    bool m_inMember = true;
    bool m_inputEnded = false;
};

// bzip2, xz and zstd through libarchive's raw format (one unnamed entry).
class ArchiveSource final : public ByteSource {
public:
    explicit ArchiveSource(RawInput input)
        : m_input(std::move(input)), m_in(kBufferSize), m_archive(archive_read_new()) {
        archive* a = m_archive.get();
        if (!a) ThrowIo(m_input.Path(), "cannot start decoder");
        archive_read_support_filter_bzip2(a);
        archive_read_support_filter_xz(a);
        archive_read_support_filter_zstd(a);
        archive_read_support_format_raw(a);
        archive_entry* entry = nullptr;
        if (archive_read_open(a, this, nullptr, &ArchiveSource::ReadCallback, nullptr) != ARCHIVE_OK ||
            archive_read_next_header(a, &entry) != ARCHIVE_OK) {
            Fail();
        }
    }

    std::size_t Read(char* buffer, std::size_t size) override {
        la_ssize_t n = archive_read_data(m_archive.get(), buffer, size);
        if (n < 0) Fail();
        if (n == 0 && !m_checkedEnd) CheckNothingFollows();
        return static_cast<std::size_t>(n);
    }
    std::uint64_t Consumed() const override {
        la_int64_t n = archive_filter_bytes(m_archive.get(), -1);
        return n > 0 ? static_cast<std::uint64_t>(n) : 0;
    }

private:
    static la_ssize_t ReadCallback(archive* a, void* self, const void** block) {
        auto* source = static_cast<ArchiveSource*>(self);
        try {
            std::size_t n = source->m_input.Read(source->m_in.data(), source->m_in.size());
            *block = source->m_in.data();
            return static_cast<la_ssize_t>(n);
        } catch (const Error& e) {
            source->m_readError = e.what();
            archive_set_error(a, EIO, "%s", e.what());
            return -1;
        }
    }
    // The bzip2 decoder stops at the first bytes that do not start another
    // stream and ignores the rest; the other formats refuse them already.
    // Bytes after the data are refused as corrupt, as they are for gzip.
    void CheckNothingFollows() {
        m_checkedEnd = true;
        if (archive_filter_code(m_archive.get(), 0) != ARCHIVE_FILTER_BZIP2) return;
        const la_int64_t used = archive_filter_bytes(m_archive.get(), -1);
        bool more = used >= 0 && m_input.Consumed() > static_cast<std::uint64_t>(used);
        if (!more) more = m_input.Read(m_in.data(), m_in.size()) > 0;
        if (more) ThrowIo(m_input.Path(), "invalid compressed data: garbage after the bzip2 data");
    }
    [[noreturn]] void Fail() {
        if (!m_readError.empty()) throw Error(ErrorCode::Io, m_readError);
        const char* reason = archive_error_string(m_archive.get());
        ThrowIo(m_input.Path(), std::string("invalid compressed data: ") + (reason ? reason : "corrupt stream"));
    }

    struct ArchiveFree {
        void operator()(archive* a) const { archive_read_free(a); }
    };

    RawInput m_input;
    std::vector<char> m_in;
    std::unique_ptr<archive, ArchiveFree> m_archive;
    std::string m_readError;
    bool m_checkedEnd = false;
};

enum class Format { Plain, Gzip, Archive };

Format DetectFormat(std::string_view head) {
    auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
    if (starts("\x1f\x8b")) return Format::Gzip;
    if (starts("BZh") ||
        starts(std::string_view("\xfd"
                                "7zXZ\0",
                                6)) ||
        starts("\x28\xb5\x2f\xfd")) {
        return Format::Archive;
    }
    return Format::Plain;
}

// Waits on a pipe opened without blocking until it has a writer: data or a
// hang-up to read (poll), or a writer that holds it open without writing yet
// (a non-blocking read then fails with EAGAIN instead of reading the end).
// False when none appeared within `wait`. A byte the probe read on the way
// is appended to `taken`.
bool WaitForPipeWriter(int fd, std::chrono::milliseconds wait, std::string& taken) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    constexpr std::chrono::milliseconds kSlice{100};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{fd, POLLIN, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::clamp(left, std::chrono::milliseconds{0}, kSlice).count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // let the reads report it
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got > 0) taken.push_back(byte);  // data arrived after the poll
        if (got > 0 || (got < 0 && errno == EAGAIN)) return true;
        if (left <= std::chrono::milliseconds{0}) return false;
    }
}

}  // namespace

SourceReader::SourceReader(const std::string& path, std::chrono::milliseconds writerWait)
    : m_path(path), m_buffer(kBufferSize) {
    if (path == "-") {
        m_fd = STDIN_FILENO;
    } else {
        // Non-blocking, so that opening a pipe without a writer cannot hang.
        m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) ThrowErrno(path, errno);
        m_ownsFd = true;
    }
    struct stat st {};
    std::string taken;  // bytes read while waiting for a pipe's writer
    if (::fstat(m_fd, &st) != 0) {
        int error = errno;
        if (m_ownsFd) ::close(m_fd);
        m_fd = -1;
        ThrowErrno(path, error);
    }
    m_identity = IdentityOf(st);
    if (S_ISREG(st.st_mode)) {
        m_fileSize = static_cast<std::uint64_t>(st.st_size);
    } else if (m_ownsFd && !(S_ISFIFO(st.st_mode) && WaitForPipeWriter(m_fd, writerWait, taken))) {
        ::close(m_fd);
        m_fd = -1;
        if (S_ISFIFO(st.st_mode)) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(writerWait.count()) / 1000.0);
            ThrowIo(path, std::string("no program opened the pipe for writing within ") + seconds + " s");
        }
        ThrowIo(path, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file or a pipe");
    }
    if (m_ownsFd) {
        int flags = ::fcntl(m_fd, F_GETFL);
        if (flags >= 0) ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    try {
        // Take the first bytes to recognise a compressed file; they are
        // handed out again as the start of the data.
        std::string head(kMagicSize, '\0');
        std::size_t got = 0;
        RawInput probe(m_fd, path, std::move(taken));
        while (got < kMagicSize) {
            std::size_t n = probe.Read(head.data() + got, kMagicSize - got);
            if (n == 0) break;
            got += n;
        }
        head.resize(got);
        Format format = DetectFormat(head);
        RawInput input(m_fd, path, std::move(head));
        switch (format) {
            case Format::Plain: m_source = std::make_unique<PlainSource>(std::move(input)); break;
            case Format::Gzip: m_source = std::make_unique<GzipSource>(std::move(input)); break;
            case Format::Archive: m_source = std::make_unique<ArchiveSource>(std::move(input)); break;
        }
        m_compressed = format != Format::Plain;
    } catch (...) {
        if (m_ownsFd) ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

SourceReader::~SourceReader() {
    m_source.reset();
    if (m_ownsFd && m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

std::uint64_t SourceReader::Consumed() const {
    return m_source ? m_source->Consumed() : 0;
}

bool SourceReader::Refill() {
    m_begin = 0;
    m_end = 0;
    if (m_atEnd) return false;
    // At the very start, make sure three bytes are there to look for the
    // byte-order mark.
    do {
        std::size_t n = m_source->Read(m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n == 0) {
            m_atEnd = true;
            break;
        }
        m_end += n;
    } while (m_atStart && m_end < 3);
    if (m_atStart) {
        m_atStart = false;
        if (m_end >= 3 && std::memcmp(m_buffer.data(), "\xEF\xBB\xBF", 3) == 0) m_begin = 3;
    }
    return m_begin < m_end;
}

std::string_view SourceReader::PeekHead(std::size_t maxLines, std::size_t maxBytes, bool& complete) {
    const std::size_t limit = std::min(maxBytes, m_buffer.size());
    if (m_atStart) {
        std::size_t lineEnds = 0;
        // Three bytes at least, to look for the byte-order mark.
        while (!m_atEnd && m_end < limit && (lineEnds < maxLines || m_end < 3)) {
            char* const fresh = m_buffer.data() + m_end;
            const std::size_t n = m_source->Read(fresh, limit - m_end);
            if (n == 0) {
                m_atEnd = true;
                break;
            }
            const char* const freshEnd = fresh + n;
            for (const char* p = fresh; p != freshEnd; ++p) {
                p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(freshEnd - p)));
                if (p == nullptr) break;
                ++lineEnds;
            }
            m_end += n;
        }
        m_atStart = false;
        if (m_end >= 3 && std::memcmp(m_buffer.data(), "\xEF\xBB\xBF", 3) == 0) m_begin = 3;
    }
    complete = m_atEnd;
    return {m_buffer.data() + m_begin, m_end - m_begin};
}

bool SourceReader::ReadLine(std::string_view& line) {
    m_carry.clear();
    m_status = LineStatus::Ok;
    bool partial = false;  // m_carry holds the start of the line
    for (;;) {
        if (m_begin < m_end) {
            const char* start = m_buffer.data() + m_begin;
            std::size_t available = m_end - m_begin;
            const void* found = std::memchr(start, '\n', available);
            if (m_skipping) {
                const std::size_t length =
                    found ? static_cast<std::size_t>(static_cast<const char*>(found) - start) : available;
                m_begin += found ? length + 1 : length;
                m_skipping = found == nullptr;
                m_status = LineStatus::TooLongRest;
                line = std::string_view(start, length);
                return true;
            }
            if (found) {
                std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
                m_begin += length + 1;
                if (!partial) {
                    // Within one buffer: never longer than the limit.
                    if (length > 0 && start[length - 1] == '\r') --length;
                    line = std::string_view(start, length);
                    return true;
                }
                m_carry.append(start, length);
                if (!m_carry.empty() && m_carry.back() == '\r') m_carry.pop_back();
                if (m_carry.size() > kMaxLineLength) m_status = LineStatus::TooLong;
                line = m_carry;
                return true;
            }
            m_begin = m_end;
            m_carry.append(start, available);
            partial = true;
            // One byte over the limit may still be the CR of a CR LF.
            if (m_carry.size() > kMaxLineLength + 1) {
                m_status = LineStatus::TooLong;
                m_skipping = true;
                line = m_carry;
                return true;
            }
        }
        if (!Refill()) {
            if (!partial) return false;
            if (m_carry.size() > kMaxLineLength) m_status = LineStatus::TooLong;
            line = m_carry;
            return true;
        }
    }
}

}  // namespace corvantis
