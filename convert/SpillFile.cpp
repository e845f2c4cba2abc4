#include "convert/SpillFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "base/CleanupOnSignal.h"
#include "base/Error.h"

namespace corvantis {

SpillFile::SpillFile(std::string folder, std::size_t bufferSize)
    : m_folder(std::move(folder)), m_bufferSize(bufferSize) {}

SpillFile::~SpillFile() {
    if (m_fd >= 0) ::close(m_fd);
}

void SpillFile::Fail(int err) const {
    throw Error(ErrorCode::Io,
                "Cannot write temporary data in " + m_folder + ": " + std::generic_category().message(err));
}

void SpillFile::Open() {
    m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here: a hidden name that lives only until unlink.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            const std::string name = m_folder + "/.corvantis-spill." + std::to_string(random()) + ".tmp";
            // A signal between the open and the unlink still removes it.
            const CleanupOnSignal named(AT_FDCWD, name);
            m_fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (m_fd >= 0) {
                ::unlink(name.c_str());
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    if (m_fd < 0) Fail(errno);
    m_buffer = std::make_unique_for_overwrite<char[]>(m_bufferSize);
}

void SpillFile::Append(std::string_view bytes) {
    if (m_fd < 0) Open();
    while (!bytes.empty()) {
        if (m_used == m_bufferSize) Flush();
        const std::size_t take = std::min(bytes.size(), m_bufferSize - m_used);
        std::memcpy(m_buffer.get() + m_used, bytes.data(), take);
        m_used += take;
        bytes.remove_prefix(take);
    }
}

std::uint64_t SpillFile::Flush() {
    const char* bytes = m_buffer.get();
    std::size_t size = m_used;
    m_used = 0;
    while (size > 0) {
        const ssize_t written = ::pwrite(m_fd, bytes, size, static_cast<off_t>(m_written));
        if (written < 0 && errno == EINTR) continue;
        // A write that makes no progress is a full disk too.
        if (written <= 0) Fail(written < 0 ? errno : ENOSPC);
        bytes += written;
        size -= static_cast<std::size_t>(written);
        m_written += static_cast<std::uint64_t>(written);
    }
    return m_written;
}

std::size_t SpillFile::ReadAt(std::uint64_t offset, char* bytes, std::size_t size) const {
    for (;;) {
        const ssize_t got = ::pread(m_fd, bytes, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) {
            throw Error(ErrorCode::Io,
                        "Cannot read temporary data in " + m_folder + ": " + std::generic_category().message(errno));
        }
    }
}

}  // namespace corvantis
