/*
 * Runs the headless subcommands convert, analyze and report, plus help and version, and decides
 * whether the arguments ask for the window instead. Each Run function parses its own option table
 * with ParseArguments and turns bad values into UsageError. It then calls the library and maps a
 * library Error or an out-of-memory failure to exit status 1. RunCommandLine catches every
 * UsageError and turns it into status 2 with a hint line. Convert feeds a progress line and an
 * optional rejects list through ConvertObserver and warns about skipped lines afterwards. Analyze
 * writes its table to standard output, and report writes an HTML page to a file or to standard
 * output.
 */
#include "cli/CommandLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/LogAnalysis.h"
#include "cli/AnalysisFormat.h"
#include "cli/Arguments.h"
#include "cli/ProgressLine.h"
#include "cli/RejectsFile.h"
#include "convert/ConversionRun.h"
#include "convert/LineCountsText.h"
#include "convert/LogTime.h"
#include "convert/MemoryBudget.h"
#include "convert/RotatedLogs.h"
#include "convert/TimeRange.h"
#include "convert/TimeZoneName.h"
#include "report/HtmlReport.h"
#include "base/Error.h"
#include "base/FileIdentity.h"
#include "base/IoError.h"
#include "res/VersionInfo.h"

namespace corvantis {
namespace {

// These are the only exit statuses, and the help text documents the same three values.
constexpr int kExitOk = 0;
constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;

// kUsage is printed ahead of the help, and it is also appended to the message for a missing
// command.
constexpr const char* kUsage =
    "Usage: corvantis convert [OPTION]... SOURCE... OUTPUT\n"
    "       corvantis analyze [OPTION]... XMLLOG\n"
    "       corvantis report [-o FILE.html] XMLLOG\n"
    "       corvantis [FILE]\n"
    "       corvantis --help | --version\n";

// PrintHelp replaces the first "@FORMATS@" marker in this text with the table of named formats, so
// the marker must stay in it.
constexpr const char* kHelp =
    "Converts web server access logs into an XML log grouped by visitor, and\n"
    "analyses such XML logs. Without arguments the window opens, and with\n"
    "one FILE it opens that file: an access log fills the source, an XML log is\n"
    "analysed (the window comes with the corvantis-gui package).\n"
    "\n"
    "convert: reads the SOURCEs, in the order given, as one log and writes the\n"
    "XML log to OUTPUT (\"-\" for standard output). A SOURCE is a file, a named\n"
    "pipe or <(command), or \"-\" for standard input (once); gzip, bzip2, xz and\n"
    "zstd files are read directly. A pipe that no program opens for writing\n"
    "within 10 seconds is an error. A line longer than 1 MiB (1048576 bytes)\n"
    "is skipped as too long.\n"
    "  -l, --local-time     rewrite every time stamp in this computer's standard\n"
    "                       time: the offset from UTC of its time zone (TZ)\n"
    "                       without daylight saving, the same all year\n"
    "  -r, --rotated        read a rotated set oldest first, ordered by the\n"
    "                       number or date that ends each name: access.log.2.gz,\n"
    "                       access.log.1, access.log\n"
    "      --rejects=FILE   list every skipped line in FILE, one per line:\n"
    "                       SOURCE:LINE: REASON: TEXT (control bytes as \\xhh)\n"
    "  -q, --quiet          no progress line and no summary\n"
    "      --log-format=FORMAT  how the lines are laid out: a name below, or a\n"
    "                       format string in the LogFormat syntax, such as\n"
    "                       '%h %l %u %t \"%r\" %>s %b' (\\\" as in the server's\n"
    "                       configuration is read as \"), or in the log_format\n"
    "                       syntax: '$remote_addr - $remote_user [$time_local] ...';\n"
    "                       without it, each source is read in the named format\n"
    "                       that reads the most of its first 1000 lines (1 MiB at\n"
    "                       most), combined on a tie\n"
    "  -m, --max-memory=SIZE  memory the conversion may hold (K, M or G suffix;\n"
    "                       default half of this computer's memory); beyond it,\n"
    "                       visits wait on disk in an unnamed temporary file in\n"
    "                       OUTPUT's folder (TMPDIR or /tmp for standard output),\n"
    "                       and the XML log is the same\n"
    "      --since=WHEN     skip the lines before WHEN, an ISO 8601 date or\n"
    "                       date-time: 2024-03-01, 2024-03-01T10:00:00, with a\n"
    "                       zone (Z, +02:00) an instant; without one it is read\n"
    "                       on the log's own clock. Each line is compared by its\n"
    "                       own time stamp; the skipped are \"outside the time\n"
    "                       range\", a line whose time does not read is \"time\n"
    "                       stamp not readable\"\n"
    "      --until=WHEN     skip the lines after WHEN; both ends are included,\n"
    "                       so a date keeps its whole day and 10:00 its minute\n"
    "      --exclude-robots  skip the lines of robots (\"robot\"): crawlers and\n"
    "                       scripted clients such as curl, as uap-core's\n"
    "                       user-agent patterns name them (/usr/share/uap-core/\n"
    "                       regexes.yaml)\n"
    "\n"
    "@FORMATS@"
    "\n"
    "Beware: the shell lists access.log* newest first (access.log access.log.1\n"
    "access.log.2.gz); read in that order, later visits become first visits.\n"
    "Give the names oldest first or add --rotated.\n"
    "\n"
    "analyze: shows the totals and one row per visitor of XMLLOG (\"-\" for\n"
    "standard input); gzip, bzip2, xz and zstd XML logs are read directly. The\n"
    "file is read as a stream: memory holds the rows.\n"
    "  -f, --format=FORMAT  table (default), tsv, csv or json; tsv and csv hold\n"
    "                       the visitor table alone with one heading row (the\n"
    "                       totals are in table and json); their cells are the\n"
    "                       texts exactly as the log holds them, so import them\n"
    "                       into a spreadsheet as text\n"
    "      --visitor=HOST   show the visits of the visitor HOST instead (date,\n"
    "                       method, request, protocol, status, referrer, agent);\n"
    "                       needs a file, not standard input\n"
    "      --iso-dates      write First Visit and the visits' dates in ISO 8601\n"
    "                       (2026-12-11T09:44:00-03:30), which sorts as text\n"
    "                       and which spreadsheets and data frames read as times\n"
    "  -q, --quiet          accepted as convert takes it (analyze writes no\n"
    "                       progress line)\n"
    "\n"
    "report: writes one self-contained HTML page about XMLLOG (\"-\" for standard\n"
    "input) to standard output: totals, charts of the visits over time, by hour\n"
    "and by day of the week, the top visitors, entry pages, status codes,\n"
    "referring sites, browsers, systems and robots. It needs nothing from the\n"
    "network and prints on paper. XMLLOG may be compressed, as for analyze.\n"
    "  -o, --output=FILE    write the page to FILE instead (\"-\" for standard\n"
    "                       output); a failed write leaves FILE as it was\n"
    "\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Counters and totals that would pass 9223372036854775807 stay at that value.\n"
    "SOURCE_DATE_EPOCH, when set, fixes the XML log's creation time (written in\n"
    "UTC) for reproducible output.\n"
    "Exit status: 0 success (also when no line could be converted; a warning\n"
    "then says so), 1 a file could not be read or written, 2 usage error.\n";

// What the XML log keeps of a line, and the named formats from their table.
std::string LogFormatsHelp() {
    std::string text =
        "Of each line the XML log keeps the client (%h, or %a; $remote_addr), user\n"
        "(%u; $remote_user), time stamp (%t; $time_local), request line (%r;\n"
        "$request), status (%>s or %s; $status), size (%b or %B, else %O;\n"
        "$body_bytes_sent, else $bytes_sent), referrer and agent (%{Referer}i and\n"
        "%{User-Agent}i; $http_referer and $http_user_agent). Other fields are read\n"
        "and dropped; what a format lacks stays empty (0 for numbers). The names:\n";
    for (const NamedLogFormat& format : kNamedLogFormats) {
        // Each name is padded so that its format string starts at column 18 (2 indent plus 16). A
        // 6-character name gets 10 spaces; a name of 15 or more characters still gets at least 1.
        // The "keeps" text goes on the next line, indented 18 spaces to sit under the format
        // string.
        text += "  " + std::string(format.name) + std::string(16 - std::min<std::size_t>(format.name.size(), 15), ' ') +
                std::string(format.formatString) + "\n" + std::string(18, ' ') + std::string(format.keeps) + "\n";
    }
    return text;
}

void PrintHelp() {
    std::string help = kHelp;
    const auto formats = help.find("@FORMATS@");
    // The marker's length is taken from the literal, so the replacement covers exactly the marker
    // and nothing around it.
    help.replace(formats, std::string_view("@FORMATS@").size(), LogFormatsHelp());
    std::fputs(kUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(help.c_str(), stdout);
}

void PrintError(const std::string& message) {
    std::fprintf(stderr, "corvantis: %s\n", message.c_str());
}

// It prints the message and then the hint to standard error, and returns status 2 so callers can
// return its result directly.
int UsageFailure(const std::string& message) {
    PrintError(message);
    std::fputs("Try 'corvantis --help' for more information.\n", stderr);
    return kExitUsage;
}

// This is true when the option appears at least once, so repeating a flag changes nothing.
bool HasOption(const ParsedArguments& parsed, std::string_view name) {
    for (const auto& option : parsed.options) {
        if (option.longName == name) return true;
    }
    return false;
}

// Writes `text` to standard output; false (with the reason printed) when it
// cannot, such as a full disk behind a redirection.
bool WriteStdout(const std::string& text) {
    // The fflush is checked as well, because buffered bytes may fail only when they are flushed,
    // as on a full disk.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        PrintError(IoMessage("standard output", errno));
        return false;
    }
    return true;
}

// SOURCE_DATE_EPOCH: a non-negative decimal count of seconds. A malformed
// value is an error rather than silently ignored.
bool ReadSourceDateEpoch(ConversionOptions& options) {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    // When the variable is unset or empty, the conversion keeps its default start time, which is
    // not an error.
    if (text == nullptr || *text == '\0') return true;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    // A non-zero errno catches overflow (ERANGE), and *end rejects trailing text such as "12x".
    // The first-character test rejects leading spaces, '+' and '-', all of which strtoll would
    // accept. So " 5", "+5" and "-1" all fail, while "0" passes.
    if (errno != 0 || *end != '\0' || value < 0 || *text < '0' || *text > '9') return false;
    // The fixed time is flagged as UTC, matching the help text's "written in UTC".
    options.startTime = static_cast<std::time_t>(value);
    options.startTimeUtc = true;
    return true;
}

// What the terminal sees of a run: the progress line, and each rejected line
// into the rejects list when one was asked for.
class ConvertObserver final : public ConversionObserver {
public:
    // The observer only forwards events; the rejects pointer is null when no --rejects was given.
    ConvertObserver(ProgressLine& progress, RejectsFile* rejects) : m_progress(progress), m_rejects(rejects) {}
    void OnSourceFiles(std::uint64_t totalFileBytes) override { m_progress.OnSourceFiles(totalFileBytes); }
    void OnProgress(std::uint64_t bytesRead, std::uint64_t sourceBytesConsumed) override {
        m_progress.OnProgress(bytesRead, sourceBytesConsumed);
    }
    void OnRejectedLine(const RejectedLine& rejected) override {
        if (m_rejects) m_rejects->Add(rejected);
    }

private:
    ProgressLine& m_progress;
    RejectsFile* m_rejects;
};

// When most lines were skipped, a warning; it names the format that would
// have read them, if one would.
void WarnOfSkippedLines(const ConversionSummary& summary) {
    // What the filters (time range, robots) left out was read, and was asked
    // to be left out: not a sign of a format that does not fit.
    std::uint64_t filtered = 0;
    // This collects, for each filter reason with a non-zero count, "COUNT REASON" joined by ", ",
    // to be shown inside the all-filtered warning.
    std::string filters;
    for (std::size_t i = 0; i < kLineRejectionCount; ++i) {
        const auto reason = static_cast<LineRejection>(i);
        if (!IsFilterReason(reason) || summary.skippedBy[i] == 0) continue;
        filtered += summary.skippedBy[i];
        filters += (filters.empty() ? "" : ", ") + std::to_string(summary.skippedBy[i]) + " " +
                   std::string(LineRejectionText(reason));
    }
    // When nothing was kept and the filters removed lines, the warning blames the filters rather
    // than the format.
    if (summary.linesMerged == 0 && filtered > 0) {
        std::fprintf(stderr, "corvantis: warning: no line was kept (%s); the XML log holds no visitor\n",
                     filters.c_str());
    }
    // Refused lines are the skipped lines that were not filtered out: lines the format or other
    // checks would not take.
    const std::uint64_t refused = summary.linesSkipped - filtered;
    // The warning needs refused lines to be more than half of those read. With 1000 lines read,
    // 500 refused gives no warning and 501 does. A run that read no lines returns here.
    if (summary.linesRead == 0 || refused <= summary.linesRead / 2) return;
    const std::optional<std::size_t> fitting = BestFittingFormat(summary);
    std::string text;
    if (summary.linesMerged == 0) {
        text = "no line was converted";
        if (!fitting) {
            // An empty format name is reported in the same way as the combined format's name:
            // "combined or common".
            const bool combined = summary.format.empty() || summary.format == kNamedLogFormats[kCombinedLogFormat].name;
            text += ": the sources hold no access-log lines in the " +
                    (combined ? std::string("combined or common") : summary.format) + " format";
        }
    } else {
        // This is a partial conversion, such as "600 of 1000 lines were skipped".
        text = std::to_string(refused) + " of " + std::to_string(summary.linesRead) + " lines were skipped";
    }
    if (fitting) {
        const std::string name(kNamedLogFormats[*fitting].name);
        // The count is how many of the skipped lines the suggested format would have read, with
        // the wording matched to whether any line was converted.
        text += "; " + std::to_string(summary.skippedFitting[*fitting]) +
                (summary.linesMerged == 0 ? " of the lines" : " of them") + " fit the " + name +
                " format (--log-format=" + name + ")";
    }
    std::fprintf(stderr, "corvantis: warning: %s\n", text.c_str());
}

// A date of the XML log in ISO 8601; a text that is no log date (a log
// written by hand, a hostile one) stays as it is.
std::string IsoDateOrText(const std::string& text) {
    std::optional<std::string> iso = LogDateToIso8601(text);
    // When the text does not convert, the original text is returned unchanged rather than dropped.
    return iso ? std::move(*iso) : text;
}

// The files a run must not write its rejects list over.
void CheckRejectsPath(const std::string& rejects, const ConversionOptions& options) {
    // Files are compared by identity, not by name, so a link or another spelling of a source or of
    // the output still matches; a rejects path that does not yet exist cannot clash.
    const std::optional<FileIdentity> target = IdentityOfPath(rejects);
    if (!target) return;  // a new file
    std::vector<std::string> taken = options.sourcePaths;
    taken.push_back(options.outputPath);
    for (const auto& path : taken) {
        if (path != kStandardStream && IdentityOfPath(path) == target) {
            throw IoError(rejects, "the rejects list would replace " + path);
        }
    }
}

int RunConvert(const std::vector<std::string>& args) {
    // The "help" entry lets "corvantis convert --help" print the help instead of failing for
    // missing operands.
    const std::vector<OptionDef> known = {
        {'l', "local-time", false},      {'q', "quiet", false},      {'r', "rotated", false}, {'\0', "rejects", true},
        {'m', "max-memory", true},       {'\0', "log-format", true}, {'\0', "since", true},   {'\0', "until", true},
        {'\0', "exclude-robots", false}, {'h', "help", false}};
    ParsedArguments parsed = ParseArguments(args, known);
    if (HasOption(parsed, "help")) {
        PrintHelp();
        return kExitOk;
    }
    // The last operand is OUTPUT and the rest are SOURCEs, so at least one source is needed.
    if (parsed.operands.size() < 2) throw UsageError("convert needs SOURCE and OUTPUT");
    const bool quiet = HasOption(parsed, "quiet");
    // options.localTime points at this local, which stays alive through the ConvertLog call below.
    std::atomic<bool> localTime = HasOption(parsed, "local-time");
    ConversionOptions options;
    options.sourcePaths.assign(parsed.operands.begin(), parsed.operands.end() - 1);
    options.outputPath = parsed.operands.back();
    options.localTime = &localTime;
    // Standard input can be read only once, so "-" may appear at most once among the sources.
    if (std::count(options.sourcePaths.begin(), options.sourcePaths.end(), "-") > 1) {
        throw UsageError("standard input (\"-\") can be a source only once");
    }
    // --rotated reorders the sources oldest first; without it the given order is kept, and only a
    // warning is printed when that order looks newest first.
    if (HasOption(parsed, "rotated")) {
        options.sourcePaths = OrderRotatedLogs(options.sourcePaths);
    } else if (LooksNewestFirst(options.sourcePaths)) {
        std::fputs(
            "corvantis: warning: the sources look like rotated logs given newest first; their lines "
            "are read in the order given (--rotated reads the oldest first)\n",
            stderr);
    }
    std::string rejectsPath;
    // When --rejects is given more than once, the last value wins.
    for (const auto& option : parsed.options) {
        if (option.longName == "rejects") rejectsPath = option.value;
    }
    // "--rejects=" with nothing after the '=' is a usage error, not an unnamed file.
    if (HasOption(parsed, "rejects") && rejectsPath.empty()) throw UsageError("--rejects needs a file name");
    // A malformed SOURCE_DATE_EPOCH stops the run before anything is read.
    if (!ReadSourceDateEpoch(options)) throw UsageError("SOURCE_DATE_EPOCH: not a valid time");
    for (const auto& option : parsed.options) {
        if (option.longName != "log-format") continue;
        std::string problem;
        // Every --log-format must compile, even though only the last one stays in
        // options.logFormat.
        options.logFormat = LogFormat::Compile(option.value, &problem);
        if (!options.logFormat) throw UsageError("--log-format: " + problem);
    }
    for (const auto& option : parsed.options) {
        if (option.longName != "max-memory") continue;
        // Every --max-memory is checked, and the last valid one sets the budget.
        const auto budget = ParseMemorySize(option.value);
        if (!budget) throw UsageError("--max-memory: '" + option.value + "' is not a size such as 512M or 2G");
        options.memoryBudget = *budget;
    }

    for (const auto& option : parsed.options) {
        const bool since = option.longName == "since";
        if (!since && option.longName != "until") continue;
        // --since bounds the first instant of what it names and --until the last, so
        // "--until=2024-03-01" keeps that whole day.
        const auto bound = ParseTimeBound(option.value, since ? BoundSide::First : BoundSide::Last);
        if (!bound) {
            throw UsageError("--" + std::string(option.longName) + ": '" + option.value +
                             "' is not an ISO 8601 date or date-time such as 2024-03-01 or "
                             "2024-03-01T10:00:00+02:00");
        }
        (since ? options.timeRange.since : options.timeRange.until) = bound;
    }
    // A range whose since lies after its until would reject every line, so it is refused up front.
    if (options.timeRange.Empty()) throw UsageError("--since is after --until: no time is in between");
    options.excludeRobots = HasOption(parsed, "exclude-robots");

    // Said before any time stamp is converted: the C library would quietly
    // use UTC for a zone it does not know.
    if (localTime) {
        // A non-empty result is the TZ value that names no known zone.
        if (const std::string zone = UnknownTimeZone(); !zone.empty()) {
            std::fprintf(stderr,
                         "corvantis: warning: TZ=%s names no time zone known here; --local-time writes UTC "
                         "(-0000)\n",
                         zone.c_str());
        }
    }

    // The progress line is drawn only when not quiet and when standard error is a terminal, so
    // redirected logs get no progress text.
    ProgressLine progress(stderr, !quiet && ::isatty(STDERR_FILENO));
    ConversionSummary summary;
    try {
        // The rejects list is set up inside the try, so failures in opening or writing it become
        // exit status 1 like any other file error.
        std::optional<RejectsFile> rejects;
        if (!rejectsPath.empty()) {
            // The clash check runs before the RejectsFile is constructed.
            CheckRejectsPath(rejectsPath, options);
            rejects.emplace(rejectsPath);
        }
        // Commit is reached only when ConvertLog returns normally; an exception skips it.
        ConvertObserver observer(progress, rejects ? &*rejects : nullptr);
        summary = ConvertLog(options, observer);
        if (rejects) rejects->Commit();
    } catch (const Error& e) {
        // The progress line is cleared first, so the error message does not share a line with it.
        progress.Clear();
        PrintError(e.what());
        return kExitFile;
    }
    progress.Clear();
    if (!quiet) {
        // The per-source counts appear only for more than one source; summary.sources is indexed
        // in the same order as options.sourcePaths after any reordering.
        if (options.sourcePaths.size() > 1) {
            for (std::size_t i = 0; i < options.sourcePaths.size(); ++i) {
                std::fprintf(stderr, "corvantis: %s: %s\n", options.sourcePaths[i].c_str(),
                             LineCountsText(summary.sources[i]).c_str());
            }
        }
        std::fprintf(stderr, "corvantis: %s, %llu visitors, %lld visits -> %s\n", LineCountsText(summary).c_str(),
                     static_cast<unsigned long long>(summary.visitors), static_cast<long long>(summary.totalVisits),
                     options.outputPath == kStandardStream ? "standard output" : options.outputPath.c_str());
    }
    // Warnings about skipped lines are printed even with --quiet.
    WarnOfSkippedLines(summary);
    // The status is 0 even when no line was converted; the warning above is the only sign.
    return kExitOk;
}

int RunAnalyze(const std::vector<std::string>& args) {
    // Analyze accepts --quiet only so that options shared with convert are not rejected.
    const std::vector<OptionDef> known = {{'f', "format", true},
                                          {'\0', "visitor", true},
                                          {'\0', "iso-dates", false},
                                          {'q', "quiet", false},
                                          {'h', "help", false}};
    ParsedArguments parsed = ParseArguments(args, known);
    if (HasOption(parsed, "help")) {
        PrintHelp();
        return kExitOk;
    }
    AnalysisFormat format = AnalysisFormat::Table;
    std::optional<std::string> visitor;
    // When --visitor or --format is repeated, the last one wins, but each --format is validated as
    // it is met.
    for (const auto& option : parsed.options) {
        if (option.longName == "visitor") visitor = option.value;
        if (option.longName != "format") continue;
        auto chosen = ParseAnalysisFormat(option.value);
        if (!chosen) throw UsageError("unknown format '" + option.value + "' (table, tsv, csv or json)");
        format = *chosen;
    }
    // Exactly one XMLLOG is needed, and the message distinguishes none from too many.
    if (parsed.operands.size() != 1) {
        throw UsageError(parsed.operands.empty() ? "analyze needs XMLLOG" : "analyze takes one XMLLOG");
    }
    const std::string& path = parsed.operands[0];
    const bool standardInput = path == "-";
    // A visitor is read again from its place in the file; standard input
    // cannot go back, and keeping all of it would hold the whole log in
    // memory, which this analysis exists to avoid.
    if (visitor && standardInput) {
        throw UsageError("--visitor needs an XMLLOG file; it cannot read standard input");
    }
    // The library refuses what is not a regular file (a FIFO would block).
    AnalysisResult result;
    try {
        // A log too large for memory raises bad_alloc, which is reported here as a file failure
        // (status 1) rather than ending the process.
        result = standardInput ? AnalyzeXmlLogStream(STDIN_FILENO, "standard input") : AnalyzeXmlLogFile(path);
    } catch (const std::bad_alloc&) {
        PrintError((standardInput ? std::string("standard input") : path) + ": out of memory");
        return kExitFile;
    }
    if (!result.Succeeded()) {
        PrintError(result.error);
        return kExitFile;
    }
    const bool isoDates = HasOption(parsed, "iso-dates");
    if (!visitor) {
        if (isoDates) {
            // Dates are rewritten before formatting, so every output format gets the ISO form.
            for (VisitorRow& row : result.rows) row.firstVisit = IsoDateOrText(row.firstVisit);
        }
        return WriteStdout(FormatAnalysis(result, format)) ? kExitOk : kExitFile;
    }

    // The host must match exactly, and the first row with it is taken.
    const auto row =
        std::find_if(result.rows.begin(), result.rows.end(), [&](const VisitorRow& r) { return r.host == *visitor; });
    if (row == result.rows.end()) {
        PrintError(path + ": no visitor with the host '" + *visitor + "'");
        return kExitFile;
    }
    // The visits are read again from the file at the row's place, which is why --visitor cannot
    // use standard input.
    VisitorVisits visits = ReadVisitorVisits(path, *row);
    if (!visits.ok) {
        PrintError(visits.error);
        return kExitFile;
    }
    if (isoDates) {
        for (VisitRecord& visit : visits.visits) visit.date = IsoDateOrText(visit.date);
    }
    return WriteStdout(FormatVisits(row->host, visits.visits, format)) ? kExitOk : kExitFile;
}

int RunReport(const std::vector<std::string>& args) {
    // Report accepts only -o/--output and help; any other option is a usage error from
    // ParseArguments.
    const std::vector<OptionDef> known = {{'o', "output", true}, {'h', "help", false}};
    ParsedArguments parsed = ParseArguments(args, known);
    if (HasOption(parsed, "help")) {
        PrintHelp();
        return kExitOk;
    }
    // The default is standard output; the last --output wins, and "--output=" with an empty value
    // is refused below.
    std::string output(kStandardStream);
    for (const auto& option : parsed.options) {
        if (option.longName == "output") output = option.value;
    }
    if (output.empty()) throw UsageError("--output needs a file name");
    if (parsed.operands.size() != 1) {
        throw UsageError(parsed.operands.empty() ? "report needs XMLLOG" : "report takes one XMLLOG");
    }
    const std::string& path = parsed.operands[0];
    try {
        WriteReportFile(path, output);
    } catch (const Error& e) {
        PrintError(e.what());
        return kExitFile;
    } catch (const std::bad_alloc&) {
        // When the path is the standard stream, the input is standard input, and the message names
        // it so.
        PrintError((path == kStandardStream ? std::string("standard input") : path) + ": out of memory");
        return kExitFile;
    }
    return kExitOk;
}

bool IsCommandName(std::string_view word) {
    // "help" counts as a command, so "corvantis help" never opens a file named help in the window.
    return word == "convert" || word == "analyze" || word == "report" || word == "help";
}

// A regular file (or a link to one), named by an argument that is not an
// option.
bool IsFileToOpen(const char* argument) {
    struct stat status {};
    // An argument starting with '-' never counts as a file, and stat follows links, so a link to a
    // regular file qualifies.
    return argument[0] != '-' && ::stat(argument, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool IsCommandLineInvocation(int argc, char** argv) {
    // No arguments at all means the window.
    if (argc <= 1) return false;
    // One file and nothing else is a file to open in the window (the desktop
    // entry's `corvantis FILE`); everything else is meant for the command
    // line: a command, an option, or a mistake that deserves a usage
    // message rather than a window.
    return argc > 2 || IsCommandName(argv[1]) || !IsFileToOpen(argv[1]);
}

int RunCommandLine(int argc, char** argv) {
    // The program name is dropped; std::min keeps the range empty when argc is 0.
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (args.empty()) {
        return UsageFailure("no command given (the window comes with the corvantis-gui package)\n" +
                            std::string(kUsage));
    }
    const std::string command = args.front();
    // The remaining arguments, options and operands alike, go to the subcommand.
    args.erase(args.begin());
    try {
        if (command == "convert") return RunConvert(args);
        if (command == "analyze") return RunAnalyze(args);
        if (command == "report") return RunReport(args);
        if (command == "--help" || command == "-h" || command == "help") {
            PrintHelp();
            return kExitOk;
        }
        if (command == "--version" || command == "-V") {
            std::printf("corvantis %s\n", std::string(version::kVersion).c_str());
            return kExitOk;
        }
        // A leading option other than help or version, such as "--quiet convert", is reported as
        // an unknown option rather than an unknown command.
        if (!command.empty() && command[0] == '-') throw UsageError("unrecognized option '" + command + "'");
        // A lone regular file that reaches the command line gets a message that points to the
        // window rather than "unknown command".
        if (args.empty() && IsFileToOpen(command.c_str())) {
            throw UsageError("'" + command + "' is a file, not a command; the window that opens files comes with " +
                             "the corvantis-gui package");
        }
        throw UsageError("unknown command '" + command + "'");
    } catch (const UsageError& e) {
        // Any UsageError from option parsing or from a subcommand's checks ends here with the hint
        // line and status 2.
        return UsageFailure(e.what());
    }
}

}  // namespace corvantis
