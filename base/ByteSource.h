#pragma once
// A file's bytes as they were before compression: gzip (through zlib,
// multi-member files included), bzip2, xz and zstd (through libarchive) are
// recognised by their first bytes, whatever the file's name, and
// decompressed as they are read; anything else is handed out as it is. The
// one reader of compressed input: access logs and XML logs alike.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvantis {

// Raw bytes of a source, already decompressed.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `buffer`; 0 only at the end. Throws Error(Io)
    // "PATH: reason" on a read error or corrupt compressed data.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    // Bytes taken from the underlying file so far (compressed bytes when the
    // source is compressed).
    virtual std::uint64_t Consumed() const = 0;
};

// True when `head`, the first bytes of a file (six suffice), begin a format
// that OpenByteSource decompresses.
bool IsCompressedData(std::string_view head);

// The bytes of `fd` from its current position, `alreadyRead` (bytes taken
// from it before) first; `path` names it in messages. Reads the first bytes
// at once to recognise the format; `compressed`, when given, says whether
// they are decompressed. Throws Error(Io) as ByteSource::Read does. The
// descriptor stays the caller's and must outlive the source.
std::unique_ptr<ByteSource> OpenByteSource(int fd, const std::string& path, std::string alreadyRead = {},
                                           bool* compressed = nullptr);

}  // namespace corvantis
