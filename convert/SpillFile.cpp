/*
 * Holds spilled data in a temporary file that has no name in the folder. It prefers an O_TMPFILE
 * file and otherwise uses a randomly named hidden file that is unlinked as soon as it opens.
 * Append copies bytes into a buffer and writes it only when the buffer is full or Flush is called.
 * Flush writes at the running end offset. ReadAt reads at an offset, and it sees only bytes that
 * have already been flushed.
 */
#include "convert/SpillFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/CleanupOnSignal.h"
#include "base/Error.h"
#include "base/IoError.h"

namespace corvantis {

// Nothing touches the disk here: the file and its buffer are created by the first Append.
SpillFile::SpillFile(std::string folder, std::size_t bufferSize)
    : m_folder(std::move(folder)), m_bufferSize(bufferSize) {}

SpillFile::~SpillFile() = default;

void SpillFile::Fail(int err) const {
    throw IoError("Cannot write temporary data in " + m_folder, err);
}

void SpillFile::Open() {
    m_file = OpenFile(m_folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These errors are what open gives when the kernel or filesystem does not support O_TMPFILE.
    // Any other error, such as a missing folder, skips the fallback and fails below.
    if (!m_file && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here: a hidden name that lives only until unlink.
        std::random_device random;
        // Up to 100 random names are tried. Only a clash (EEXIST) leads to another try, and any
        // other error stops the loop.
        for (int attempt = 0; attempt < 100 && !m_file; ++attempt) {
            const std::string name = m_folder + "/.corvantis-spill." + std::to_string(random()) + ".tmp";
            // A signal between the open and the unlink still removes it.
            const CleanupOnSignal named(AT_FDCWD, name);
            m_file = OpenFile(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            // Once unlinked, the file has no name, and its space is freed when the descriptor
            // closes.
            if (m_file) {
                ::unlink(name.c_str());
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    if (!m_file) Fail(errno);
    m_buffer = std::make_unique_for_overwrite<char[]>(m_bufferSize);
}

void SpillFile::Append(std::string_view bytes) {
    if (!m_file) Open();
    while (!bytes.empty()) {
        // The buffer is flushed only when it is full and more bytes are waiting. With a buffer of
        // 4096, appending 10000 bytes flushes twice and leaves 1808 bytes buffered.
        if (m_used == m_bufferSize) Flush();
        const std::size_t take = std::min(bytes.size(), m_bufferSize - m_used);
        std::memcpy(m_buffer.get() + m_used, bytes.data(), take);
        m_used += take;
        bytes.remove_prefix(take);
    }
}

std::uint64_t SpillFile::Flush() {
    // Writing at m_written makes the file grow contiguously without using the descriptor's
    // position. The total returned is the file's size, which is where later flushed bytes begin.
    const IoResult written = WriteFullAt(m_file.Get(), m_buffer.get(), m_used, m_written);
    m_used = 0;
    // The buffer is emptied and the bytes that did get written are counted before any throw.
    m_written += written.count;
    // A write that makes no progress is a full disk too.
    if (written.Failed()) Fail(written.error == kWriteMadeNoProgress ? ENOSPC : written.error);
    return m_written;
}

// Bytes still in the buffer are not in the file, so call Flush before reading data that was just
// appended.
std::size_t SpillFile::ReadAt(std::uint64_t offset, char* bytes, std::size_t size) const {
    const IoResult got = ReadFullAt(m_file.Get(), bytes, size, offset);
    if (got.Failed()) throw IoError("Cannot read temporary data in " + m_folder, got.error);
    return got.count;
}

}  // namespace corvantis
