#pragma once
// Scratch space on disk for a conversion whose model would pass its memory
// budget: one file that sorted runs are appended to and read back from.
//
// The file has no name: it is opened unnamed in the folder (O_TMPFILE), or,
// where the file system cannot do that, created under a hidden name and
// unlinked at once. Either way the system frees it when the descriptor
// closes, so no way out of the program leaves it behind: an error, a
// cancelled run, a signal, or a crash.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/Fd.h"

namespace corvantis {

class SpillFile {
public:
    // Nothing is created until the first Append.
    SpillFile(std::string folder, std::size_t bufferSize);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Buffered. Throws Error(Io) "Cannot write temporary data in FOLDER:
    // reason" when the folder cannot take the file or the bytes (a full disk).
    void Append(std::string_view bytes);
    // Writes out what is buffered; returns the file's size.
    std::uint64_t Flush();
    // Reads `size` bytes at `offset`; returns the count, less only at the end.
    std::size_t ReadAt(std::uint64_t offset, char* bytes, std::size_t size) const;

    const std::string& Folder() const { return m_folder; }
    bool IsOpen() const { return m_file.IsOpen(); }

private:
    void Open();
    [[noreturn]] void Fail(int err) const;

    std::string m_folder;
    Fd m_file;
    std::uint64_t m_written = 0;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_bufferSize;
    std::size_t m_used = 0;
};

}  // namespace corvantis
