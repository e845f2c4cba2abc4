#include "convert/SourceReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "base/Error.h"

namespace corvantis {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

[[noreturn]] void ThrowIo(const std::string& path, const std::string& reason) {
    throw Error(ErrorCode::Io, path + ": " + reason);
}

[[noreturn]] void ThrowErrno(const std::string& path, int error) {
    ThrowIo(path, std::strerror(error));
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
        m_source = OpenByteSource(m_fd, path, std::move(taken), &m_compressed);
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
