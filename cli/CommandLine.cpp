#include "cli/CommandLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "analysis/LogAnalysis.h"
#include "cli/AnalysisFormat.h"
#include "cli/Arguments.h"
#include "cli/ProgressLine.h"
#include "convert/ConversionRun.h"
#include "xml/Error.h"
#include "xml/XmlCursor.h"

namespace corvantis {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: corvantis convert [--local-time] [--quiet] SOURCE OUTPUT\n"
    "       corvantis analyze [--format=table|tsv|csv|json] [--visitor=HOST] XMLLOG\n"
    "       corvantis --help | --version\n";

constexpr const char* kHelp =
    "Converts an Apache combined access log into an XML log grouped by visitor,\n"
    "and analyses such XML logs. Without arguments the window opens (when built\n"
    "with it).\n"
    "\n"
    "convert: reads SOURCE (\"-\" for standard input; gzip, bzip2, xz and zstd\n"
    "files are read directly) and writes the XML log to OUTPUT.\n"
    "  -l, --local-time     move every time stamp to this computer's local time\n"
    "  -q, --quiet          no progress line and no summary\n"
    "\n"
    "analyze: shows the totals and one row per visitor of XMLLOG (\"-\" for\n"
    "standard input). The file is read as a stream: memory holds the rows.\n"
    "  -f, --format=FORMAT  table (default), tsv, csv or json; tsv and csv hold\n"
    "                       the visitor table alone with one heading row (the\n"
    "                       totals are in table and json); their cells are the\n"
    "                       texts exactly as the log holds them, so import them\n"
    "                       into a spreadsheet as text\n"
    "      --visitor=HOST   show the visits of the visitor HOST instead (date,\n"
    "                       method, request, protocol, status, referrer, agent);\n"
    "                       needs a file, not standard input\n"
    "\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "SOURCE_DATE_EPOCH, when set, fixes the XML log's creation time (written in\n"
    "UTC) for reproducible output.\n"
    "Exit status: 0 success, 1 a file could not be read or written, 2 usage error.\n";

void PrintHelp() {
    std::fputs(kUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(kHelp, stdout);
}

void PrintError(const std::string& message) {
    std::fprintf(stderr, "corvantis: %s\n", message.c_str());
}

int UsageFailure(const std::string& message) {
    PrintError(message);
    std::fputs("Try 'corvantis --help' for more information.\n", stderr);
    return kExitUsage;
}

bool HasOption(const ParsedArguments& parsed, std::string_view name) {
    for (const auto& option : parsed.options) {
        if (option.longName == name) return true;
    }
    return false;
}

// Writes `text` to standard output; false (with the reason printed) when it
// cannot, such as a full disk behind a redirection.
bool WriteStdout(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        PrintError(std::string("standard output: ") + std::strerror(errno));
        return false;
    }
    return true;
}

// SOURCE_DATE_EPOCH: a non-negative decimal count of seconds. A malformed
// value is an error rather than silently ignored.
bool ReadSourceDateEpoch(ConversionOptions& options) {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0') return true;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0 || *text < '0' || *text > '9') return false;
    options.startTime = static_cast<std::time_t>(value);
    options.startTimeUtc = true;
    return true;
}

std::uint64_t FileSizeOf(const std::string& path) {
    struct stat st {};
    if (path == "-" ? ::fstat(STDIN_FILENO, &st) != 0 : ::stat(path.c_str(), &st) != 0) return 0;
    return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

int RunConvert(const std::vector<std::string>& args) {
    const std::vector<OptionDef> known = {
        {'l', "local-time", false}, {'q', "quiet", false}, {'h', "help", false}};
    ParsedArguments parsed = ParseArguments(args, known);
    if (HasOption(parsed, "help")) {
        PrintHelp();
        return kExitOk;
    }
    if (parsed.operands.size() != 2) {
        throw UsageError(parsed.operands.size() < 2 ? "convert needs SOURCE and OUTPUT"
                                                    : "convert takes only SOURCE and OUTPUT");
    }
    const bool quiet = HasOption(parsed, "quiet");
    std::atomic<bool> localTime = HasOption(parsed, "local-time");
    ConversionOptions options;
    options.sourcePath = parsed.operands[0];
    options.outputPath = parsed.operands[1];
    options.localTime = &localTime;
    if (!ReadSourceDateEpoch(options)) throw UsageError("SOURCE_DATE_EPOCH: not a valid time");

    CXmlCursor cursor;
    ProgressLine progress(stderr, FileSizeOf(options.sourcePath), !quiet && ::isatty(STDERR_FILENO));
    ConversionSummary summary;
    try {
        summary = ConvertLog(cursor, options, progress);
    } catch (const Error& e) {
        progress.Clear();
        PrintError(e.what());
        return kExitFile;
    }
    progress.Clear();
    if (!quiet) {
        std::fprintf(stderr,
                     "corvantis: %llu lines read, %llu converted, %llu skipped, %llu visitors, "
                     "%lld visits -> %s\n",
                     static_cast<unsigned long long>(summary.linesRead),
                     static_cast<unsigned long long>(summary.linesMerged),
                     static_cast<unsigned long long>(summary.linesSkipped),
                     static_cast<unsigned long long>(summary.visitors),
                     static_cast<long long>(summary.totalVisits), options.outputPath.c_str());
    }
    return kExitOk;
}

int RunAnalyze(const std::vector<std::string>& args) {
    const std::vector<OptionDef> known = {
        {'f', "format", true}, {'\0', "visitor", true}, {'h', "help", false}};
    ParsedArguments parsed = ParseArguments(args, known);
    if (HasOption(parsed, "help")) {
        PrintHelp();
        return kExitOk;
    }
    AnalysisFormat format = AnalysisFormat::Table;
    std::optional<std::string> visitor;
    for (const auto& option : parsed.options) {
        if (option.longName == "visitor") visitor = option.value;
        if (option.longName != "format") continue;
        auto chosen = ParseAnalysisFormat(option.value);
        if (!chosen) throw UsageError("unknown format '" + option.value + "' (table, tsv, csv or json)");
        format = *chosen;
    }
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
    const AnalysisResult result = standardInput ? AnalyzeXmlLogStream(STDIN_FILENO, "standard input")
                                                : AnalyzeXmlLogFile(path);
    if (!result.Succeeded()) {
        PrintError(result.error);
        return kExitFile;
    }
    if (!visitor) return WriteStdout(FormatAnalysis(result, format)) ? kExitOk : kExitFile;

    const auto row = std::find_if(result.rows.begin(), result.rows.end(),
                                  [&](const VisitorRow& r) { return r.host == *visitor; });
    if (row == result.rows.end()) {
        PrintError(path + ": no visitor with the host '" + *visitor + "'");
        return kExitFile;
    }
    const VisitorVisits visits = ReadVisitorVisits(path, *row);
    if (!visits.ok) {
        PrintError(visits.error);
        return kExitFile;
    }
    return WriteStdout(FormatVisits(row->host, visits.visits, format)) ? kExitOk : kExitFile;
}

}  // namespace

bool IsCommandLineInvocation(int argc, char** argv) {
    // Any argument at all is meant for the command line: a subcommand, --help,
    // --version, or a mistake that deserves a usage message, not a window.
    (void)argv;
    return argc > 1;
}

int RunCommandLine(int argc, char** argv) {
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (args.empty()) return UsageFailure("no command given\n" + std::string(kUsage));
    const std::string command = args.front();
    args.erase(args.begin());
    try {
        if (command == "convert") return RunConvert(args);
        if (command == "analyze") return RunAnalyze(args);
        if (command == "--help" || command == "-h" || command == "help") {
            PrintHelp();
            return kExitOk;
        }
        if (command == "--version" || command == "-V") {
            std::printf("corvantis %s\n", CORVANTIS_VERSION);
            return kExitOk;
        }
        if (!command.empty() && command[0] == '-') throw UsageError("unrecognized option '" + command + "'");
        throw UsageError("unknown command '" + command + "'");
    } catch (const UsageError& e) {
        return UsageFailure(e.what());
    }
}

}  // namespace corvantis
