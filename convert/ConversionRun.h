#pragma once
// The conversion run: an access log in, an XML log out. GUI-free; the window
// and the command line each observe it through ConversionObserver.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/LogFormat.h"
#include "agents/AgentPatterns.h"
#include "convert/LogLineParser.h"
#include "convert/LogSink.h"
#include "convert/TimeRange.h"
#include "xml/XmlCursor.h"

namespace corvantis {

// What a run tells its caller, in this order. Called on the thread that runs
// the conversion; an observer that owns controls must marshal to its own thread
// and throttle (OnProgress may be called once per line).
// A line the parser refused, as the observer is told of it.
struct RejectedLine {
    const std::string& source;  // the path as given, "-" for standard input
    std::uint64_t lineNumber;   // 1-based, within its source
    LineRejection reason;
    std::string_view text;  // the line without its line end
};

class ConversionObserver {
public:
    virtual ~ConversionObserver() = default;
    // The document's root exists; progress range is 0..sourceLength (0 when the
    // length is unknown: standard input, a compressed source, several
    // sources), position 0.
    virtual void OnStart(std::uint64_t sourceLength) { (void)sourceLength; }
    // Right after OnStart: the sources' sizes on disk added up (compressed
    // sizes for compressed files; pipes count 0), the range of the
    // sourceBytesConsumed that OnProgress reports.
    virtual void OnSourceFiles(std::uint64_t totalFileBytes) { (void)totalFileBytes; }
    // After each line, merged or rejected: bytes of line text read so far (line
    // ends not counted) and, for a terminal display, the bytes consumed from
    // the source file itself (compressed bytes for a .gz).
    virtual void OnProgress(std::uint64_t bytesRead, std::uint64_t sourceBytesConsumed) {
        (void)bytesRead;
        (void)sourceBytesConsumed;
    }
    // Each rejected line, in the order read; the text is valid during the call.
    virtual void OnRejectedLine(const RejectedLine& rejected) { (void)rejected; }
    // The three totals as written into the document (totalvisitors,
    // totalpages, totalKB), read back as text.
    virtual void OnTotals(const std::string& visitors, const std::string& pages, const std::string& kb) {
        (void)visitors;
        (void)pages;
        (void)kb;
    }
};

// As a source path, standard input; as the output path, standard output.
inline constexpr std::string_view kStandardStream = "-";

struct ConversionOptions {
    // Read in this order as one log ("-" reads standard input, at most once).
    std::vector<std::string> sourcePaths;
    std::string outputPath;  // "-" writes standard output
    // Read once per line, so a change during the run applies from the next line.
    const std::atomic<bool>* localTime = nullptr;
    // Checked between lines and while the document is written; when set, the
    // run stops and saves nothing (a previous output stays as it was).
    const std::atomic<bool>* cancel = nullptr;
    // The run's start for the `created` attribute; unset means now. Lets tests
    // and reproducible runs (SOURCE_DATE_EPOCH) fix it.
    std::optional<std::time_t> startTime;
    // Write `created` in UTC instead of local time (reproducible output).
    bool startTimeUtc = false;
    // Bytes the model may hold before it spills to disk; 0 takes the
    // default, DefaultMemoryBudget().
    std::uint64_t memoryBudget = 0;
    // How the lines are laid out; unset: each source's format is the named
    // one that reads the most of its first lines (DetectLogFormat).
    std::optional<LogFormat> logFormat;
    // Lines outside it are skipped ("outside the time range"), and, when it
    // has an end, lines whose time does not read ("time stamp not readable").
    TimeRange timeRange;
    // Skips the lines of robots ("robot"), told by the user-agent patterns at
    // agentPatternsPath (an error naming the file when they cannot be read).
    bool excludeRobots = false;
    std::string agentPatternsPath = kDefaultAgentPatternsPath;
};

// Line counts of one source, or of all together.
struct LineCounts {
    std::uint64_t linesRead = 0;
    std::uint64_t linesMerged = 0;
    std::uint64_t linesSkipped = 0;
    // Skipped lines by reason, indexed by LineRejection (Accepted stays 0).
    std::uint64_t skippedBy[kLineRejectionCount] = {};
    // The format the lines were read in, as LogFormat::Label() names it;
    // empty before the first line, and for all sources together when they
    // were read in different formats.
    std::string format;
    // Of the skipped lines, how many each named format would have read,
    // indexed like kNamedLogFormats (the format used counts none).
    std::uint64_t skippedFitting[kNamedLogFormatCount] = {};
};

// The line counts are those of all sources together.
struct ConversionSummary : LineCounts {
    std::vector<LineCounts> sources;  // one per source path, in their order
    std::uint64_t visitors = 0;       // distinct hosts
    std::int64_t totalVisits = 0;
    std::int64_t totalPages = 0;
    std::int64_t totalKB = 0;
    std::uint64_t bytesRead = 0;
    bool cancelled = false;  // true: nothing was saved
};

// `when` as "%m/%d/%Y %H:%M:%S", local time unless `utc`.
std::string FormatCreatedTime(std::time_t when, bool utc = false);

// Runs the conversion into `sink` and saves the result to options.outputPath
// unless cancelled. Throws Error(Io) naming the file and the reason when the
// source cannot be read, the output cannot be written, or the output is the
// source itself; nothing is written then.
ConversionSummary ConvertLog(LogSink& sink, const ConversionOptions& options, ConversionObserver& observer);

// The same through the production sink (CompactLogSink) with the options'
// memory budget; spill files go in the output's folder.
ConversionSummary ConvertLog(const ConversionOptions& options, ConversionObserver& observer);

// The same through the reference builder over `cursor`, whose document it
// replaces and which holds the log afterwards.
ConversionSummary ConvertLog(CXmlCursor& cursor, const ConversionOptions& options, ConversionObserver& observer);

}  // namespace corvantis
