#pragma once
// What a report shows of an XML log, gathered in one streaming pass: the
// totals, when the visits came, the leading visitors, and what the first
// request of each visit says (entry page, status, referring site, browser,
// system, robot). The
// visits are counted on a second thread while the file is read (VisitTally.h).
//
// Memory does not grow with the log: the time counts are VisitTimes', the
// lists are TopCounts (see there for their bounds and when a count can be
// too high), the leading visitors are kTopRows per ranking.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/LogAnalysis.h"
#include "analysis/TimeBuckets.h"
#include "agents/AgentPatterns.h"
#include "analysis/TopCounts.h"

namespace corvantis {

class AgentClassifier;

// Rows in each list of the report: the rest is summed as "other".
inline constexpr std::size_t kTopRows = 25;

struct RankedVisitor {
    std::string host;
    std::int64_t visits = 0;  // the visitor's counters as the log's rule reads them
    std::int64_t pages = 0;
    std::int64_t bytes = 0;
};

// The texts of one visit's first request that the report counts, as the
// parser gave them (made safe text when counted).
struct VisitTexts {
    std::string_view date;
    std::string_view request;
    std::string_view status;
    std::string_view referrer;
    std::string_view agent;
};

// What the report counts per visit, from its first request (the only one
// the log keeps).
struct VisitCounts {
    std::uint64_t visits = 0;  // visit elements read
    VisitTimes times;
    std::string firstDate;  // the date texts of the earliest and the latest
    std::string lastDate;   // dated visit, as the log writes them
    TopCounts entryPages;   // the requested resource; "" when there was none
    TopCounts statuses;     // the status code's text
    TopCounts referrers;    // ReferringSite of the referrer, when there is one
    std::uint64_t withoutReferrer = 0;
    // The agent's families by uap-core's list (AgentClassifier), and the
    // robots among them by name; empty, with the reason in
    // `agentsUnavailable`, when the list could not be read.
    TopCounts browsers;
    TopCounts systems;
    TopCounts robots;
    std::uint64_t robotVisits = 0;
    std::string agentsUnavailable;

    // Counts `visit`; its agent through `agents` when there is one.
    void Add(const VisitTexts& visit, AgentClassifier* agents);

private:
    std::string m_scratch;
    std::string m_site;
};

struct ReportData {
    std::string source;   // the XML log's name as given
    std::string created;  // dataroot@created, as the log holds it
    // dataroot's totals, as the log holds them, and what they read as.
    std::string totalVisitsText;
    std::string totalPagesText;
    std::string totalKBText;
    std::int64_t totalVisits = 0;
    std::int64_t totalPages = 0;
    std::int64_t totalKB = 0;

    std::uint64_t visitors = 0;  // visitor elements: the distinct hosts
    // The leading visitors, kTopRows each, largest first; equal values in
    // the log's order.
    std::vector<RankedVisitor> byVisits;
    std::vector<RankedVisitor> byPages;
    std::vector<RankedVisitor> byBytes;

    VisitCounts perVisit;
};

// The site a referrer names, for grouping: the host name of a web address in
// lower case, without user, password or port ("https://User@WWW.Example.org:8080/a"
// gives "www.example.org"); a referrer that is not such an address gives
// kNotAnAddress.
std::string ReferringSite(std::string_view referrer);
// The same into `scratch` (its storage reused), for the per-visit path.
std::string_view ReferringSite(std::string_view referrer, std::string& scratch);
inline constexpr std::string_view kNotAnAddress = "(not a web address)";

// Reads the XML log at `path` as a stream (memory as above). `observer` and
// `cancel` as for AnalyzeXmlLogFile; no value when cancelled. Throws
// Error(Io) "PATH: reason" when the file cannot be read, is not well-formed
// (the stream reader's rules) or is not an XML log. Agents are grouped by the
// list at `agentPatterns`; one that cannot be read leaves them ungrouped
// (VisitCounts::agentsUnavailable) and is no failure.
std::optional<ReportData> ReadReportData(const std::string& path, AnalysisObserver* observer = nullptr,
                                         const std::atomic<bool>* cancel = nullptr,
                                         const std::string& agentPatterns = kDefaultAgentPatternsPath);
// The same over an open descriptor read to its end (standard input).
std::optional<ReportData> ReadReportDataStream(int fd, const std::string& name, AnalysisObserver* observer = nullptr,
                                               const std::atomic<bool>* cancel = nullptr,
                                               const std::string& agentPatterns = kDefaultAgentPatternsPath);
// The same over bytes in memory (tests).
ReportData ReadReportDataBytes(std::string_view bytes, const std::string& name = "input",
                               const std::string& agentPatterns = kDefaultAgentPatternsPath);

}  // namespace corvantis
