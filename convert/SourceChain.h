#pragma once
// Several sources read as one log, in the order given: the lines of each
// source in turn, each source's last line ending at its own end (a source
// whose last line has no line end does not run into the next one). Lets one
// conversion take a set of rotated logs as if they had been concatenated.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/SourceReader.h"

namespace corvantis {

// How much of each source's start the chain reads ahead for a look before
// its lines are read (SourceReader::PeekHead); nothing when `lines` is 0.
struct SourceSample {
    std::size_t lines = 0;
    std::size_t bytes = 0;
};

class SourceChain {
public:
    // Checks every path before any is read, so that a missing or unreadable
    // one fails the run at once: throws Error(Io) "PATH: reason" for the
    // first that does not exist, is a directory or is neither a regular file
    // nor a pipe, and Error(InvalidArgument) when there is no path or "-"
    // (standard input) is given more than once. The first source is opened here, the others
    // when the one before has ended.
    explicit SourceChain(std::vector<std::string> paths, std::chrono::milliseconds pipeWriterWait = kPipeWriterWait,
                         SourceSample sample = {});
    ~SourceChain();
    SourceChain(const SourceChain&) = delete;
    SourceChain& operator=(const SourceChain&) = delete;

    // The next line, valid until the next call; false after the last
    // source's last line. Throws Error(Io) as SourceReader does.
    bool ReadLine(std::string_view& line);

    // Whether the line ReadLine gave last is a line to parse (see
    // SourceReader::LineStatus; the rest of a too-long line is not numbered).
    SourceReader::LineStatus Status() const { return m_reader->Status(); }
    // Of the line ReadLine gave last: its source (an index into Paths()) and
    // its 1-based number within that source.
    std::size_t SourceIndex() const { return m_index; }
    std::uint64_t LineNumber() const { return m_lineNumber; }

    const std::vector<std::string>& Paths() const { return m_paths; }
    // True when one of the sources is the file `identity`.
    bool Contains(const FileIdentity& identity) const;
    // The sources that are files, as the save must never replace them.
    const std::vector<FileIdentity>& Identities() const { return m_identities; }
    // The total for progress: the sum of the sources' sizes on disk (0 for a
    // pipe or standard input that is not a file).
    std::uint64_t TotalFileSize() const { return m_totalFileSize; }
    // Bytes taken from the files so far, over all sources (compressed bytes
    // for a compressed one); comparable with TotalFileSize().
    std::uint64_t Consumed() const;
    // The source being read (the first before any line was read).
    const SourceReader& Current() const { return *m_reader; }
    // The current source's first whole lines and more, read ahead when it was
    // opened (see SourceSample; empty without one), and whether that is all
    // of the source. Lines are read from the first all the same.
    std::string_view Sample() const { return m_sample; }
    bool SampleComplete() const { return m_sampleComplete; }

private:
    void Open(std::size_t index);

    std::vector<std::string> m_paths;
    std::vector<FileIdentity> m_identities;
    std::chrono::milliseconds m_pipeWriterWait;
    std::uint64_t m_totalFileSize = 0;
    std::uint64_t m_consumedBefore = 0;  // by the sources already read
    std::unique_ptr<SourceReader> m_reader;
    SourceSample m_sampleSize;
    std::string m_sample;
    bool m_sampleComplete = false;
    std::size_t m_index = 0;
    std::uint64_t m_lineNumber = 0;
};

}  // namespace corvantis
