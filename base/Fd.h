#pragma once
// File descriptors and the system calls that move bytes through them. Each
// descriptor is owned by one Fd and closed exactly once; every call here is
// retried when a signal interrupts it (EINTR), so no caller writes that loop
// again. Failures come back as an errno (IoResult::error) for the caller to
// word through IoError.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvantis {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) noexcept : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : m_fd(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int Get() const noexcept { return m_fd; }
    bool IsOpen() const noexcept { return m_fd >= 0; }
    explicit operator bool() const noexcept { return IsOpen(); }
    // Gives the descriptor up without closing it.
    int Release() noexcept;
    // Closes it, if open, ignoring the outcome (nothing was written, or the
    // write is abandoned anyway).
    void Reset() noexcept;
    // Closes it and returns 0, or the errno of a failed close: some file
    // systems report a delayed write error only there. Never retried: after
    // EINTR the descriptor is closed already on this system.
    int Close() noexcept;

private:
    int m_fd = -1;
};

// open() and openat(); not open, with errno set, on failure. O_CLOEXEC is
// the caller's to give.
Fd OpenFile(const std::string& path, int flags, mode_t mode = 0);
Fd OpenFileAt(int folder, const std::string& name, int flags, mode_t mode = 0);

// Clears O_NONBLOCK on a descriptor opened with it (so that opening a FIFO
// could not hang); 0 or the errno.
int ClearNonBlocking(int fd) noexcept;

// What a transfer did: `count` bytes moved, then `error` (0, an errno, or
// kWriteMadeNoProgress) when it stopped on a failure.
struct IoResult {
    std::size_t count = 0;
    int error = 0;
    bool Failed() const noexcept { return error != 0; }
};

// One read() of up to `size` bytes: count 0 only at the end.
IoResult ReadSome(int fd, char* buffer, std::size_t size) noexcept;
// Reads until `size` bytes are in or the input ends (count < size then).
IoResult ReadFull(int fd, char* buffer, std::size_t size) noexcept;
// The same at a file offset (pread), the file offset untouched.
IoResult ReadFullAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) noexcept;
// Writes all `size` bytes; a write that takes nothing and reports nothing
// fails with kWriteMadeNoProgress rather than looping forever.
IoResult WriteFull(int fd, const char* bytes, std::size_t size) noexcept;
// The same at a file offset (pwrite).
IoResult WriteFullAt(int fd, const char* bytes, std::size_t size, std::uint64_t offset) noexcept;

}  // namespace corvantis
