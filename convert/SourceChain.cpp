/*
 * Reads several log sources one after another as a single stream of lines. The constructor stats
 * and checks every path, records their identities and adds up the sizes of the regular files. Only
 * then does it open the first source. ReadLine opens each later source when the one before it runs
 * dry. Open takes a sample of each new source and adds the finished reader's consumed bytes to a
 * running total.
 */
#include "convert/SourceChain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Error.h"

namespace corvantis {
namespace {

[[noreturn]] void ThrowIo(const std::string& path, const std::string& reason) {
    throw Error(ErrorCode::Io, path + ": " + reason);
}

// What SourceReader would refuse, found without opening the file: opening a
// pipe and closing it again would tell its writer that the reader left.
struct stat CheckedStat(const std::string& path) {
    struct stat st {};
    // Standard input is checked with fstat rather than by name, and it is returned without the
    // type checks, so standard input of any kind is accepted.
    const int rc = path == "-" ? ::fstat(STDIN_FILENO, &st) : ::stat(path.c_str(), &st);
    if (rc != 0) ThrowIo(path, std::strerror(errno));
    if (path == "-") return st;
    if (S_ISDIR(st.st_mode)) ThrowIo(path, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) ThrowIo(path, "not a regular file or a pipe");
    // Read permission is checked here, so an unreadable file fails the run before any source is
    // read.
    if (::access(path.c_str(), R_OK) != 0) ThrowIo(path, std::strerror(errno));
    return st;
}

}  // namespace

SourceChain::SourceChain(std::vector<std::string> paths, std::chrono::milliseconds pipeWriterWait, SourceSample sample)
    : m_paths(std::move(paths)), m_pipeWriterWait(pipeWriterWait), m_sampleSize(sample) {
    if (m_paths.empty()) throw Error(ErrorCode::InvalidArgument, "no source given");
    if (std::count(m_paths.begin(), m_paths.end(), "-") > 1) {
        throw Error(ErrorCode::InvalidArgument, "standard input (\"-\") can be read only once");
    }
    for (const auto& path : m_paths) {
        const struct stat st = CheckedStat(path);
        // There is one identity per path, in path order, and pipes and standard input are
        // included. Only regular files add to the size total.
        m_identities.push_back(IdentityOf(st));
        if (S_ISREG(st.st_mode)) m_totalFileSize += static_cast<std::uint64_t>(st.st_size);
    }
    // Opening here lets Current() and Sample() describe the first source before any ReadLine.
    Open(0);
}

void SourceChain::Open(std::size_t index) {
    auto next = std::make_unique<SourceReader>(m_paths[index], m_pipeWriterWait);
    // The sample is taken again for each source as it opens, so Sample() and SampleComplete()
    // always refer to the current source.
    if (m_sampleSize.lines > 0) {
        m_sample = next->PeekHead(m_sampleSize.lines, m_sampleSize.bytes, m_sampleComplete);
    }
    // The next reader is fully built before the old one goes, so a constructor that throws leaves
    // the chain on its previous source. The old reader's bytes are added to the total before the
    // move destroys it.
    if (m_reader) m_consumedBefore += m_reader->Consumed();
    m_reader = std::move(next);
    m_index = index;
    // Line numbers start again at each source.
    m_lineNumber = 0;
}

SourceChain::~SourceChain() = default;

bool SourceChain::ReadLine(std::string_view& line) {
    for (;;) {
        if (m_reader->ReadLine(line)) {
            // A TooLong line takes a number, but its TooLongRest pieces do not, so a 3 MiB line
            // read in pieces counts as one line.
            if (m_reader->Status() != SourceReader::LineStatus::TooLongRest) ++m_lineNumber;
            return true;
        }
        // The loop steps past sources that yield no line at all, such as an empty file, and
        // returns false only after the last one.
        if (m_index + 1 >= m_paths.size()) return false;
        Open(m_index + 1);
    }
}

bool SourceChain::Contains(const FileIdentity& identity) const {
    return std::find(m_identities.begin(), m_identities.end(), identity) != m_identities.end();
}

std::uint64_t SourceChain::Consumed() const {
    return m_consumedBefore + m_reader->Consumed();
}

}  // namespace corvantis
