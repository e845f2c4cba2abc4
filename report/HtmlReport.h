#pragma once
// The report of an XML log as one self-contained HTML page: the totals, when
// the visits came (charts over time, by hour of the day and by day of the
// week), the leading visitors, the entry pages, their status codes, the
// referring sites, the browsers, systems and robots, and how it was all
// counted.
//
// Self-contained: no script at all, the style in the page, the charts as
// inline SVG, no address the browser would fetch; a content security policy
// in the page forbids any request should one ever slip in. Every text from
// the log is escaped (HtmlText.h) and none becomes a link. It reads at phone
// width (tables wrap long texts, wide charts scroll sideways) and prints.
//
// Typical use (the command line, the window's Report action):
//
//   if (!WriteReportFile(xmlLogPath, ReportPathFor(xmlLogPath), &observer, &cancel)) { /* cancelled */ }

#include <atomic>
#include <string>

#include "analysis/LogAnalysis.h"
#include "report/ReportData.h"

namespace corvantis {

// The section ids of the page, in order: stable anchors for links and tests.
inline constexpr const char* kReportSections[] = {"totals",   "over-time",   "hours",        "weekdays",
                                                  "visitors", "entry-pages", "status-codes", "referrers",
                                                  "browsers", "systems",     "robots",       "how-counted"};

// The page for `data`.
std::string RenderHtmlReport(const ReportData& data);

// Where the report of an XML log goes by default: beside it, its name ending
// in .html instead of .xml ("logs/access.xml" -> "logs/access.html"; a name
// without .xml gets .html added).
std::string ReportPathFor(const std::string& xmlLogPath);

// Reads the XML log at `xmlLogPath` (as ReadReportData) and writes its
// report to `htmlPath` through the safe save (SafeSave.h): the XML log is
// never replaced, and a failed or cancelled write leaves any previous file
// as it was. "-" names standard input and standard output. False when
// cancelled (nothing written). Throws Error naming the file and the reason
// when the XML log cannot be read or is not one, or the report cannot be
// written; the output is opened first, so that a report that cannot be
// written fails before a long read.
bool WriteReportFile(const std::string& xmlLogPath, const std::string& htmlPath, AnalysisObserver* observer = nullptr,
                     const std::atomic<bool>* cancel = nullptr);

}  // namespace corvantis
