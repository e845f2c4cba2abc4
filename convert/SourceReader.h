#pragma once
// The line reader behind a conversion: yields a source's lines without their
// line ends (LF or CR LF), a last line without an end included. Sources are a
// regular file, a named or anonymous pipe (a FIFO, `<(zcat ...)`), standard
// input ("-"), and compressed files recognised by their first bytes (see base/ByteSource.h). A UTF-8 byte-order mark at
// the very start is skipped; NUL bytes are ordinary line content.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteSource.h"
#include "base/FileIdentity.h"

namespace corvantis {

// How long a pipe is given to get a writer before the run gives up on it.
inline constexpr std::chrono::milliseconds kPipeWriterWait{10'000};

class SourceReader {
public:
    // Opens `path` ("-" is standard input). Throws Error(Io) "PATH: reason"
    // when it does not exist, cannot be read, is a directory, or is neither a
    // regular file nor a pipe. A pipe is opened without blocking, so that an
    // absent writer cannot hang the open; the reader then waits up to
    // `writerWait` for a writer to appear (one that opens the pipe, writes,
    // or opens and closes it), and from then on reads block as from any pipe.
    explicit SourceReader(const std::string& path, std::chrono::milliseconds writerWait = kPipeWriterWait);
    ~SourceReader();
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // The longest line taken whole (line end excluded). A longer one is
    // rejected as too long without being held: memory stays bounded whatever
    // the source holds (/dev/zero, a decompression bomb without a newline).
    static constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

    enum class LineStatus {
        Ok,           // `line` is a line
        TooLong,      // a line longer than kMaxLineLength starts here: count it
                      // as rejected; `line` holds bytes of it, not to be parsed
        TooLongRest,  // more bytes of that line, skipped a buffer at a time so
                      // that progress and cancelling go on; not a new line
    };

    // The next line, valid until the next call; false at the end. Throws
    // Error(Io) on a read error or corrupt compressed data. Status() tells
    // whether it is a line to parse.
    bool ReadLine(std::string_view& line);
    LineStatus Status() const { return m_status; }

    // The source's first bytes, read ahead without being taken: ReadLine still
    // yields every line from the first. Reads until the view holds `maxLines`
    // line ends or `maxBytes` bytes (at most the reader's buffer, 1 MiB), or
    // the source ends; `complete` tells the last (the view is then all of
    // it). A byte-order mark is not part of it. Call before the first
    // ReadLine; the view is valid until then. Throws as ReadLine does.
    std::string_view PeekHead(std::size_t maxLines, std::size_t maxBytes, bool& complete);

    // Size of the file itself in bytes; 0 for a pipe.
    std::uint64_t FileSize() const { return m_fileSize; }
    // True when the lines are decompressed from the file.
    bool IsCompressed() const { return m_compressed; }
    // Bytes taken from the file so far (compressed bytes for a compressed one).
    std::uint64_t Consumed() const;
    FileIdentity Identity() const { return m_identity; }
    const std::string& Path() const { return m_path; }

private:
    bool Refill();

    std::string m_path;
    int m_fd = -1;
    bool m_ownsFd = false;
    std::uint64_t m_fileSize = 0;
    bool m_compressed = false;
    FileIdentity m_identity;
    std::unique_ptr<ByteSource> m_source;

    std::vector<char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::string m_carry;  // a line that spans buffer refills
    bool m_atEnd = false;
    bool m_atStart = true;    // the byte-order mark is looked for once
    bool m_skipping = false;  // inside a line that was too long
    LineStatus m_status = LineStatus::Ok;
};

}  // namespace corvantis
