/*
 * Owns descriptors and wraps the system calls that move bytes through them. Retried repeats a call
 * while it fails with EINTR, and Full builds whole-buffer transfers from it, collecting the byte
 * count and the stopping error in an IoResult. The Read and Write functions each pass Full a
 * lambda that offsets the buffer, and for pread/pwrite the file offset, by the bytes already
 * moved.
 */
#include "base/Fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/IoError.h"

namespace corvantis {
namespace {

// Calls `call` again while a signal interrupts it.
template <typename Call>
auto Retried(Call call) noexcept {
    for (;;) {
        const auto result = call();
        // A result of -1 with errno EINTR loops; any other failure returns -1 with errno still set
        // for the caller to read.
        if (result >= 0 || errno != EINTR) return result;
    }
}

// Calls `transfer(done)` until `size` bytes have moved, the input ends
// (`transfer` gives 0 and `atEnd` is the outcome), or a call fails.
template <typename Transfer>
IoResult Full(std::size_t size, int atEnd, Transfer transfer) noexcept {
    IoResult result;
    while (result.count < size) {
        const ssize_t moved = Retried([&] { return transfer(result.count); });
        if (moved < 0) {
            result.error = errno;
            break;
        }
        // Zero bytes moved means end of input for reads (atEnd 0, so not a failure: ReadFull of
        // 100 bytes from a 60-byte file gives count 60, error 0), but a stalled device for writes.
        if (moved == 0) {
            result.error = atEnd;
            break;
        }
        result.count += static_cast<std::size_t>(moved);
    }
    return result;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        // Closes our own descriptor before taking the other's; the self check keeps the descriptor
        // from being closed and then taken back as -1.
        Reset();
        m_fd = other.Release();
    }
    return *this;
}

int Fd::Release() noexcept {
    return std::exchange(m_fd, -1);
}

void Fd::Reset() noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

int Fd::Close() noexcept {
    // Release clears m_fd first, so the destructor never closes again; on an Fd that is not open,
    // close(-1) fails with EBADF, which is returned.
    const int rc = ::close(Release());
    return rc == 0 ? 0 : errno;
}

Fd OpenFile(const std::string& path, int flags, mode_t mode) {
    return Fd(Retried([&] { return ::open(path.c_str(), flags, mode); }));
}

Fd OpenFileAt(int folder, const std::string& name, int flags, mode_t mode) {
    return Fd(Retried([&] { return ::openat(folder, name.c_str(), flags, mode); }));
}

int ClearNonBlocking(int fd) noexcept {
    const int flags = ::fcntl(fd, F_GETFL);
    // Either failing fcntl leaves its errno; every other flag is written back unchanged.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    return 0;
}

IoResult ReadSome(int fd, char* buffer, std::size_t size) noexcept {
    const ssize_t got = Retried([&] { return ::read(fd, buffer, size); });
    if (got < 0) return {0, errno};
    return {static_cast<std::size_t>(got), 0};
}

IoResult ReadFull(int fd, char* buffer, std::size_t size) noexcept {
    return Full(size, 0, [&](std::size_t done) { return ::read(fd, buffer + done, size - done); });
}

IoResult ReadFullAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) noexcept {
    return Full(size, 0, [&](std::size_t done) {
        // Adding `done` to the offset resumes exactly after the bytes already read.
        return ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    });
}

IoResult WriteFull(int fd, const char* bytes, std::size_t size) noexcept {
    return Full(size, kWriteMadeNoProgress, [&](std::size_t done) { return ::write(fd, bytes + done, size - done); });
}

IoResult WriteFullAt(int fd, const char* bytes, std::size_t size, std::uint64_t offset) noexcept {
    return Full(size, kWriteMadeNoProgress, [&](std::size_t done) {
        return ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    });
}

}  // namespace corvantis
