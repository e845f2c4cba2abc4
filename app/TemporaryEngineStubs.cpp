// Stand-ins until the engine branch is merged. Deleted with the merge.
#include "app/TemporaryEngineStubs.h"

#include <pugixml.hpp>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "analysis/LogAnalysis.h"
#include "convert/ConversionRun.h"
#include "convert/LogLineParser.h"
#include "convert/LogTime.h"

namespace corvantis {

CXmlCursor::CXmlCursor() = default;
CXmlCursor::~CXmlCursor() = default;

// Always returns false: no visitor element is found.
bool FindVisitorElement(CXmlCursor&, const std::string&) {
    return false;
}

// Always reports the line as unparsed and leaves the record untouched.
bool ParseLogLine(std::string_view, CAccessLogRecord&, bool) {
    return false;
}

// Returns empty text for any input.
std::string NormalizeLogTime(std::string_view, std::string_view) {
    return {};
}

// Counts the source's lines per host (the text before the first blank). It writes a root element
// and one visitor element per host, in first-seen order. Io errors are thrown when the source
// cannot be opened or the output cannot be written.
ConversionSummary ConvertLog(CXmlCursor&, const ConversionOptions& options, ConversionObserver& observer) {
    std::ifstream in(options.sourcePath, std::ios::binary);
    if (!in) throw Error(ErrorCode::Io, options.sourcePath + ": cannot be opened");
    // The file length comes from seeking to the end and is reported to OnStart before any
    // progress.
    in.seekg(0, std::ios::end);
    const auto length = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    observer.OnStart(length);
    ConversionSummary summary;
    std::map<std::string, std::pair<int, std::string>> hosts;
    std::vector<std::string> order;
    std::string line;
    while (std::getline(in, line)) {
        // The flag is checked before each line; a cancelled run returns its partial summary and
        // writes no output.
        if (options.cancel && *options.cancel) {
            summary.cancelled = true;
            return summary;
        }
        // Line terminators are not counted, so bytesRead can end below the file length.
        summary.bytesRead += line.size();
        const std::string host = line.substr(0, line.find(' '));
        const auto open = line.find('[');
        const auto close = line.find(']');
        // try_emplace keeps the date from a host's first line only. The date is the text between
        // the first '[' and the first ']', or empty without such a pair.
        auto [it, added] = hosts.try_emplace(host, 0, open < close ? line.substr(open + 1, close - open - 1) : "");
        if (added) order.push_back(host);
        ++it->second.first;
        ++summary.totalPages;
        observer.OnProgress(summary.bytesRead, summary.bytesRead);
    }
    // Visits here count distinct hosts; each host element carries visits="1" and bytes="0".
    summary.totalVisits = static_cast<std::int64_t>(order.size());
    observer.OnTotals(std::to_string(summary.totalVisits), std::to_string(summary.totalPages), "0");
    std::ofstream out(options.outputPath);
    out << "<dataroot totalvisitors=\"" << summary.totalVisits << "\" totalpages=\"" << summary.totalPages
        << "\" totalKB=\"0\">\n";
    for (const auto& host : order) {
        out << "<visitor host=\"" << host << "\" visits=\"1\" pages=\"" << hosts[host].first
            << "\" bytes=\"0\" date=\"" << hosts[host].second << "\"/>\n";
    }
    out << "</dataroot>\n";
    if (!out) throw Error(ErrorCode::Io, options.outputPath + ": cannot be written");
    return summary;
}

AnalysisResult AnalyzeXmlLog(CXmlCursor&, const std::string& path) {
    AnalysisResult result;
    std::ifstream in(path);
    if (!in) {
        result.error = path + ": cannot be opened";
        return result;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // loaded is set once the file is read, even when no root matches; hasRoot needs the root
    // pattern.
    result.loaded = true;
    std::smatch m;
    // The patterns require the exact attribute order that ConvertLog writes.
    if (!std::regex_search(all, m, std::regex("<dataroot totalvisitors=\"(\\d*)\" totalpages=\"(\\d*)\" totalKB=\"(\\d*)\""))) return result;
    result.hasRoot = true;
    result.totalVisitors = m[1];
    result.totalPages = m[2];
    result.totalKB = m[3];
    const std::regex visitor("<visitor host=\"([^\"]*)\" visits=\"(\\d*)\" pages=\"(\\d*)\" bytes=\"(\\d*)\" date=\"([^\"]*)\"");
    // Each match gives host, visits, pages, bytes and date in that order.
    for (auto it = std::sregex_iterator(all.begin(), all.end(), visitor); it != std::sregex_iterator(); ++it) {
        result.rows.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4], (*it)[5]});
    }
    return result;
}

}  // namespace corvantis
