/*
 * Turns a file descriptor into a stream of decoded bytes. OpenByteSource takes up to six bytes to
 * recognise gzip, bzip2, xz or zstd by their leading bytes. RawInput then replays those bytes,
 * with any the caller already read, before reading the descriptor further, so every decoder sees
 * the file from its start. GzipSource drives zlib over a 1 MiB buffer and follows concatenated
 * members; ArchiveSource lets libarchive pull through a callback; PlainSource passes bytes
 * through. Consumed counts file bytes taken, and failures throw Error with ErrorCode::Io and the
 * path.
 */
#include "base/ByteSource.h"

#include <archive.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "base/Error.h"

namespace corvantis {
namespace {

// 1 << 20 is 1048576 bytes of compressed input buffered per decoder.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// Six bytes cover the longest leading pattern checked, xz's.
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

    // Replayed bytes come first, and one call never mixes them with fresh reads, so a call can
    // return fewer than size. The result is 0 at end of file.
    std::size_t Read(char* buffer, std::size_t size) {
        if (m_peekedPos < m_peeked.size()) {
            std::size_t n = std::min(size, m_peeked.size() - m_peekedPos);
            std::memcpy(buffer, m_peeked.data() + m_peekedPos, n);
            m_peekedPos += n;
            m_consumed += n;
            return n;
        }
        // Reads interrupted by a signal are retried; any other error throws with its strerror
        // text.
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
    // Counts replayed and fresh bytes alike, so it equals the file bytes handed out from the
    // start.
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
        // Window bits 15 + 16 make zlib expect a gzip header and trailer.
        if (inflateInit2(&m_stream, 15 + 16) != Z_OK) ThrowIo(m_input.Path(), "cannot start gzip decoder");
    }
    ~GzipSource() override { inflateEnd(&m_stream); }
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;

    std::size_t Read(char* buffer, std::size_t size) override {
        // avail_out is a uInt, so larger requests are cut to its maximum.
        if (size > std::numeric_limits<uInt>::max()) size = std::numeric_limits<uInt>::max();
        m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
        m_stream.avail_out = static_cast<uInt>(size);
        // The loop runs while nothing has been written, so Read returns as soon as any output
        // exists rather than filling the buffer.
        while (m_stream.avail_out == size) {
            if (m_stream.avail_in == 0 && !FillInput()) {
                // Input ending inside a member means truncated data; ending between members is a
                // clean end, returning 0.
                if (m_inMember) ThrowIo(m_input.Path(), "unexpected end of gzip data");
                break;
            }
            // m_inMember starts true, so the first member is inflated without a reset.
            if (!m_inMember) {
                // Between members: skip padding, then start the next member.
                while (m_stream.avail_in > 0 && *m_stream.next_in == 0) {
                    ++m_stream.next_in;
                    --m_stream.avail_in;
                }
                // Everything left was padding; the next pass refills the input or ends.
                if (m_stream.avail_in == 0) continue;
                // The reset readies zlib for the next member's header and keeps the stream's
                // allocations.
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
    // Compressed bytes taken, minus those still buffered and not yet inflated.
    std::uint64_t Consumed() const override { return m_input.Consumed() - m_stream.avail_in; }

private:
    // Once the descriptor returns 0, this returns false without reading again.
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
    // The raw format presents the decoded data as a single entry without archive headers.
    explicit ArchiveSource(RawInput input)
        : m_input(std::move(input)), m_in(kBufferSize), m_archive(archive_read_new()) {
        archive* a = m_archive.get();
        if (!a) ThrowIo(m_input.Path(), "cannot start decoder");
        archive_read_support_filter_bzip2(a);
        archive_read_support_filter_xz(a);
        archive_read_support_filter_zstd(a);
        archive_read_support_format_raw(a);
        archive_entry* entry = nullptr;
        // Passing this as client data lets the callback reach m_input. Failing to open, or to read
        // the one header, throws through Fail.
        if (archive_read_open(a, this, nullptr, &ArchiveSource::ReadCallback, nullptr) != ARCHIVE_OK ||
            archive_read_next_header(a, &entry) != ARCHIVE_OK) {
            Fail();
        }
    }

    std::size_t Read(char* buffer, std::size_t size) override {
        la_ssize_t n = archive_read_data(m_archive.get(), buffer, size);
        if (n < 0) Fail();
        // At the first end of data, a bzip2 stream is checked for trailing bytes.
        if (n == 0 && !m_checkedEnd) CheckNothingFollows();
        return static_cast<std::size_t>(n);
    }
    std::uint64_t Consumed() const override {
        // Filter -1 is the last one, so this counts compressed bytes read; a negative error result
        // gives 0.
        la_int64_t n = archive_filter_bytes(m_archive.get(), -1);
        return n > 0 ? static_cast<std::uint64_t>(n) : 0;
    }

private:
    static la_ssize_t ReadCallback(archive* a, void* self, const void** block) {
        auto* source = static_cast<ArchiveSource*>(self);
        // An exception must not cross libarchive's C callback. The Error is caught and its message
        // stored, then -1 is returned; Fail rethrows that message.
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
        // If more was read from the file than the decoder used, bytes follow (used 1000, consumed
        // 1048576). Otherwise one further read decides.
        bool more = used >= 0 && m_input.Consumed() > static_cast<std::uint64_t>(used);
        if (!more) more = m_input.Read(m_in.data(), m_in.size()) > 0;
        if (more) ThrowIo(m_input.Path(), "invalid compressed data: garbage after the bzip2 data");
    }
    [[noreturn]] void Fail() {
        // A read error from the callback wins over libarchive's own message.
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
    // substr on a short head yields fewer bytes, so a file shorter than a pattern never matches
    // it.
    auto starts = [&](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
    if (starts("\x1f\x8b")) return Format::Gzip;
    // The xz pattern holds a zero byte, hence the explicit length of 6.
    if (starts("BZh") ||
        starts(std::string_view("\xfd"
                                "7zXZ\0",
                                6)) ||
        starts("\x28\xb5\x2f\xfd")) {
        return Format::Archive;
    }
    return Format::Plain;
}

}  // namespace

bool IsCompressedData(std::string_view head) {
    return DetectFormat(head) != Format::Plain;
}

std::unique_ptr<ByteSource> OpenByteSource(int fd, const std::string& path, std::string alreadyRead, bool* compressed) {
    // Take the first bytes to recognise a compressed file; they are handed
    // out again as the start of the data.
    std::string head = std::move(alreadyRead);
    const std::size_t taken = head.size();
    // The buffer grows to six bytes, but it keeps everything the caller passed in even when that
    // is longer.
    head.resize(std::max(taken, kMagicSize));
    std::size_t got = taken;
    // The probe replays nothing and reads the descriptor directly; it serves only to fill the
    // head.
    RawInput probe(fd, path, {});
    // Short reads loop, and end of file stops early, so the head can be shorter than six bytes.
    while (got < kMagicSize) {
        std::size_t n = probe.Read(head.data() + got, kMagicSize - got);
        if (n == 0) break;
        got += n;
    }
    head.resize(got);
    Format format = DetectFormat(head);
    // These bytes include alreadyRead, so the source's Consumed counts from the file's start.
    RawInput input(fd, path, std::move(head));
    // The flag is set before the decoder is constructed, so it holds even when that constructor
    // throws.
    if (compressed != nullptr) *compressed = format != Format::Plain;
    switch (format) {
        case Format::Gzip: return std::make_unique<GzipSource>(std::move(input));
        case Format::Archive: return std::make_unique<ArchiveSource>(std::move(input));
        case Format::Plain: break;
    }
    return std::make_unique<PlainSource>(std::move(input));
}

}  // namespace corvantis
