/*
 * Builds one self-contained HTML page from ReportData and writes it beside the XML log or to
 * standard output. RenderHtmlReport writes the head and inline style, then calls each section
 * writer in a fixed order; every writer appends to one shared string and closes each element it
 * opens. TopTable renders the ranked lists that several sections share. WriteReportFile opens the
 * output before reading the log and commits the page only after the data was read.
 */
#include "report/HtmlReport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/FileIdentity.h"
#include "convert/ConversionRun.h"
#include "report/HtmlText.h"
#include "report/SvgChart.h"
#include "res/VersionInfo.h"
#include "base/SafeSave.h"

namespace corvantis {
namespace {

// The page's style: light and dark screens, phones, paper.
constexpr std::string_view kStyle = R"(
:root{--fg:#1c2230;--muted:#5a6374;--bg:#fff;--card:#f3f5f9;--line:#dde2ea;--accent:#2d6cdf}
@media (prefers-color-scheme:dark){:root{--fg:#e4e8ef;--muted:#a0a9b8;--bg:#12161e;--card:#1b212c;--line:#2d3544;--accent:#6b9eff}}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--fg);font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans",sans-serif}
main{max-width:1100px;margin:0 auto;padding:16px}
header{margin:4px 0 16px}
h1{font-size:1.5rem;margin:0 0 4px;overflow-wrap:anywhere}
h2{font-size:1.15rem;margin:0 0 8px}
h3{font-size:1rem;margin:0 0 6px}
section{margin:0 0 16px;padding:16px;background:var(--card);border-radius:8px}
.note{color:var(--muted);font-size:.9em;margin:4px 0 8px}
.cards{display:grid;grid-template-columns:repeat(auto-fit,minmax(150px,1fr));gap:10px;margin:0 0 10px}
.card{background:var(--bg);border-radius:6px;padding:8px 12px}
.card span{display:block;color:var(--muted);font-size:.85em}
.card b{display:block;font-size:1.45rem;font-variant-numeric:tabular-nums}
.pair{display:grid;grid-template-columns:repeat(auto-fit,minmax(300px,1fr));gap:16px;margin:0 0 16px}
.pair>section{margin:0}
.scroll{overflow-x:auto}
svg.chart{display:block;width:100%;height:auto}
.wide svg.chart{min-width:720px}
svg .bars rect{fill:var(--accent)}
svg .grid line{stroke:var(--line);stroke-width:1}
svg .axis text{fill:var(--muted);font-size:12px;font-family:inherit}
table{width:100%;border-collapse:collapse;font-size:.92em}
th,td{text-align:left;padding:4px 6px;border-bottom:1px solid var(--line);vertical-align:top}
th{color:var(--muted);font-weight:600}
.n{text-align:right;white-space:nowrap;font-variant-numeric:tabular-nums}
.t{overflow-wrap:anywhere;word-break:break-word}
td.share{width:18%;min-width:60px;vertical-align:middle}
.bar{height:.7em;background:var(--accent);border-radius:2px}
tr.other td{color:var(--muted);font-style:italic}
dl{margin:0}
dt{font-weight:600;margin-top:8px}
dd{margin:2px 0 0;overflow-wrap:anywhere}
footer{color:var(--muted);font-size:.85em;text-align:center;margin:8px 0 16px}
@media (max-width:520px){main{padding:8px}section{padding:10px}body{font-size:14px}}
@media print{
:root{--fg:#000;--muted:#444;--bg:#fff;--card:#fff;--line:#bbb;--accent:#2d6cdf}
body{font-size:10pt}main{max-width:none;padding:0}
section{border:1px solid var(--line);break-inside:avoid;page-break-inside:avoid}
.wide svg.chart{min-width:0}.scroll{overflow:visible}
*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}
)";

// The reason phrases of the common status codes.
std::string_view StatusReason(std::string_view code) {
    // A linear search over a fixed table; a code not listed gives an empty view, and callers then
    // show the code alone.
    static constexpr struct {
        std::string_view code;
        std::string_view reason;
    } kReasons[] = {
        {"100", "Continue"},
        {"101", "Switching Protocols"},
        {"200", "OK"},
        {"201", "Created"},
        {"202", "Accepted"},
        {"204", "No Content"},
        {"206", "Partial Content"},
        {"301", "Moved Permanently"},
        {"302", "Found"},
        {"303", "See Other"},
        {"304", "Not Modified"},
        {"307", "Temporary Redirect"},
        {"308", "Permanent Redirect"},
        {"400", "Bad Request"},
        {"401", "Unauthorized"},
        {"403", "Forbidden"},
        {"404", "Not Found"},
        {"405", "Method Not Allowed"},
        {"406", "Not Acceptable"},
        {"408", "Request Timeout"},
        {"410", "Gone"},
        {"411", "Length Required"},
        {"412", "Precondition Failed"},
        {"413", "Content Too Large"},
        {"414", "URI Too Long"},
        {"415", "Unsupported Media Type"},
        {"416", "Range Not Satisfiable"},
        {"429", "Too Many Requests"},
        {"431", "Request Header Fields Too Large"},
        {"444", "No Response"},
        {"499", "Client Closed Request"},
        {"500", "Internal Server Error"},
        {"501", "Not Implemented"},
        {"502", "Bad Gateway"},
        {"503", "Service Unavailable"},
        {"504", "Gateway Timeout"},
        {"505", "HTTP Version Not Supported"},
    };
    for (const auto& entry : kReasons) {
        if (entry.code == code) return entry.reason;
    }
    return {};
}

// Only a count of exactly 1 takes the singular, so 0 reads "0 visits".
std::string Visits(std::uint64_t count) {
    return GroupedNumber(static_cast<std::int64_t>(count)) + (count == 1 ? " visit" : " visits");
}

// The id, class and heading go in as given, so callers pass literal text or HTML already escaped;
// the section stays open for the caller to close with "</section>".
void Open(std::string& out, std::string_view id, std::string_view heading, std::string_view extraClass = {}) {
    out += "<section id=\"";
    out += id;
    out += "\"";
    if (!extraClass.empty()) {
        out += " class=\"";
        out += extraClass;
        out += "\"";
    }
    out += "><h2>";
    out += heading;
    out += "</h2>";
}

// `html` is inserted unescaped: callers escape any text taken from the log, as Totals does with
// the dates.
void Note(std::string& out, const std::string& html) {
    out += "<p class=\"note\">" + html + "</p>";
}

// The label is literal text; `value` goes in unescaped, here always a formatted number.
void Card(std::string& out, std::string_view label, const std::string& value) {
    out += "<div class=\"card\"><span>";
    out += label;
    out += "</span><b>" + value + "</b></div>";
}

void Totals(std::string& out, const ReportData& data) {
    Open(out, "totals", "Totals");
    out += "<div class=\"cards\">";
    Card(out, "Visits", GroupedNumber(data.totalVisits));
    Card(out, "Visitors (distinct hosts)", GroupedNumber(static_cast<std::int64_t>(data.visitors)));
    Card(out, "Pages", GroupedNumber(data.totalPages));
    Card(out, "KB", GroupedNumber(data.totalKB));
    out += "</div>";
    // Without any dated visit there is no first or last time to subtract, so the span is replaced
    // by a note.
    if (data.perVisit.times.Dated() == 0) {
        Note(out, "No visit has a date that reads, so the log's time span is unknown.");
    } else {
        // The dates are escaped and wrapped in bdi so text from the log cannot change the markup
        // or the direction of the sentence around it.
        std::string span = "From <bdi>" + HtmlEscaped(data.perVisit.firstDate) + "</bdi> to <bdi>" +
                           HtmlEscaped(data.perVisit.lastDate) +
                           "</bdi>: " + Duration(data.perVisit.times.Last() - data.perVisit.times.First()) + ".";
        Note(out, span);
    }
    out += "</section>";
}

// Labels under the bars of a chart over time: at most kMaxTicks, on round
// times (every 6 hours from midnight, every Monday, every quarter...), the
// date or year written again only where it changes.
constexpr std::size_t kMaxTicks = 10;

// Fills `tick` on the bars that start a round time and `subTick` where the date or year part
// differs from the previous tick's; bars and buckets correspond one to one, as OverTime builds
// them.
void OverTimeTicks(std::vector<ChartBar>& bars, const std::vector<TimeBucket>& buckets, TimeUnit unit) {
    static constexpr struct {
        TimeUnit unit;
        std::int64_t steps[8];
        std::int64_t offset;  // buckets from a round time to number 0
    } kSteps[] = {
        {TimeUnit::Hour, {1, 2, 3, 6, 12, 24, 48, 96}, 0},
        {TimeUnit::Day, {1, 2, 7, 14, 28, 56, 112, 224}, 3},  // day 0 is a Thursday
        {TimeUnit::Week, {1, 2, 4, 8, 13, 26, 52, 104}, 0},
        {TimeUnit::Month, {1, 2, 3, 6, 12, 24, 60, 120}, 0},
        {TimeUnit::Year, {1, 2, 5, 10, 20, 50, 100, 1000}, 0},
    };
    std::int64_t step = 1;
    std::int64_t offset = 0;
    // Takes the first step in the unit's row giving at most kMaxTicks ticks: 100 hourly bars try
    // 1, 2, 3 and 6 (17 ticks) and settle on 12 (9 ticks). When none fits, the row's last step
    // stays in use.
    for (const auto& row : kSteps) {
        if (row.unit != unit) continue;
        offset = row.offset;
        for (const std::int64_t candidate : row.steps) {
            step = candidate;
            if ((bars.size() + static_cast<std::size_t>(step) - 1) / static_cast<std::size_t>(step) <= kMaxTicks) break;
        }
    }
    std::string lastSub;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // The offset lines the multiples of a step up with round times: day 4 is a Monday, and 4 +
        // 3 = 7 is a multiple of 7.
        const std::int64_t number = TimeBucketNumber(unit, buckets[i].start) + offset;
        // The double remainder keeps the test right for bucket numbers below zero: -5 with step 6
        // gives 1, not -5.
        if (((number % step) + step) % step != 0) continue;
        const std::string label = TimeBucketLabel(unit, buckets[i].start);
        std::string tick;
        std::string sub;
        // Hour labels split at the blank, "14:00" over "31/Mar/2005"; hourly charts with a step of
        // a day or more fall to the last branch and show the date instead.
        if (unit == TimeUnit::Hour && step < 24) {  // "31/Mar/2005 14:00"
            tick = label.substr(label.find(' ') + 1);
            sub = label.substr(0, label.find(' '));
        } else if (unit == TimeUnit::Month) {  // "Mar/2005"
            // "Mar/2005" gives "Mar" over "2005".
            tick = label.substr(0, 3);
            sub = label.substr(4);
        } else if (unit == TimeUnit::Year) {
            tick = label;
        } else {  // "31/Mar/2005", maybe followed by the hour
            // "31/Mar/2005 14:00" gives "31/Mar" over "2005": the part after the second slash, up
            // to a blank if one follows.
            tick = label.substr(0, 6);
            sub = label.substr(7, label.find(' ', 7) == std::string::npos ? std::string::npos : label.find(' ', 7) - 7);
        }
        bars[i].tick = tick;
        // lastSub changes only on ticked bars, so the date or year is written on the first tick
        // and again on the first tick where it changes.
        if (sub != lastSub) bars[i].subTick = sub;
        lastSub = sub;
    }
}

void OverTime(std::string& out, const ReportData& data) {
    const VisitTimes& times = data.perVisit.times;
    const TimeUnit unit = times.Unit();
    Open(out, "over-time", "Visits per " + std::string(TimeUnitName(unit)), "wide");
    // An undated log still gets the section and its heading, with a note in place of the chart.
    if (times.Dated() == 0) {
        Note(out, "No visit has a date that reads.");
        out += "</section>";
        return;
    }
    BarChart chart;
    chart.title = "Visits per " + std::string(TimeUnitName(unit));
    chart.width = 960;
    chart.height = 260;
    const std::vector<TimeBucket> buckets = times.OverTime();
    for (const TimeBucket& bucket : buckets) {
        ChartBar bar;
        bar.value = bucket.visits;
        // Week buckets are labelled by their first day, hence "week of" in the tooltip.
        bar.tooltip = (unit == TimeUnit::Week ? "week of " : "") + TimeBucketLabel(unit, bucket.start) + ": " +
                      Visits(bucket.visits);
        chart.bars.push_back(std::move(bar));
    }
    OverTimeTicks(chart.bars, buckets, unit);
    Note(out, GroupedNumber(static_cast<std::int64_t>(chart.bars.size())) +
                  (chart.bars.size() == 1 ? " bar of one " : " bars of one ") + std::string(TimeUnitName(unit)) +
                  (unit == TimeUnit::Week ? " (from Monday)" : "") +
                  ", by the log's own clock. Point at a bar for its count.");
    // The chart sits in a scrolling box because the style gives charts in a "wide" section a
    // minimum width of 720 pixels.
    out += "<div class=\"scroll\">";
    AppendSvgBarChart(out, chart);
    out += "</div></section>";
}

void HourAndDay(std::string& out, const ReportData& data) {
    const VisitTimes& times = data.perVisit.times;
    // The two charts are separate sections inside one grid, which the style lays side by side on
    // wide screens.
    out += "<div class=\"pair\">";
    Open(out, "hours", "Visits by hour of the day");
    BarChart hours;
    hours.title = "Visits by hour of the day";
    hours.width = 480;
    for (int hour = 0; hour < 24; ++hour) {
        char name[16];
        // Two-digit hours, so hour 9 reads "09:00 to 09:59"; only every third hour is labelled
        // under its bar.
        std::snprintf(name, sizeof name, "%02d", hour);
        ChartBar bar;
        bar.value = times.ByHourOfDay()[static_cast<std::size_t>(hour)];
        bar.tooltip = std::string(name) + ":00 to " + name + ":59: " + Visits(bar.value);
        if (hour % 3 == 0) bar.tick = name;
        hours.bars.push_back(std::move(bar));
    }
    AppendSvgBarChart(out, hours);
    out += "</section>";
    Open(out, "weekdays", "Visits by day of the week");
    BarChart days;
    days.title = "Visits by day of the week";
    days.width = 480;
    for (int day = 0; day < 7; ++day) {
        ChartBar bar;
        bar.value = times.ByDayOfWeek()[static_cast<std::size_t>(day)];
        bar.tick = DayOfWeekName(day);
        bar.tooltip = bar.tick + ": " + Visits(bar.value);
        days.bars.push_back(std::move(bar));
    }
    AppendSvgBarChart(out, days);
    out += "</section></div>";
}

// `field` picks the column each row shows through a member pointer; the header reads Bytes when
// `bytes` is set, otherwise Visits or Pages by which member was passed.
void VisitorTable(std::string& out, std::string_view heading, const std::vector<RankedVisitor>& rows,
                  std::int64_t RankedVisitor::*field, bool bytes) {
    out += "<div><h3>";
    out += heading;
    out += "</h3><table><thead><tr><th class=\"n\">#</th><th>Host</th><th class=\"n\">";
    out += bytes ? "Bytes" : field == &RankedVisitor::visits ? "Visits" : "Pages";
    out += "</th></tr></thead><tbody>";
    std::size_t rank = 0;
    for (const RankedVisitor& row : rows) {
        const std::int64_t value = row.*field;
        out += "<tr><td class=\"n\">" + std::to_string(++rank) + "</td><td class=\"t\">" + HtmlEscaped(row.host) +
               "</td><td class=\"n\"";
        // Byte cells show ByteSize's short form, with the exact grouped count as a tooltip.
        if (bytes) out += " title=\"" + GroupedNumber(value) + " bytes\"";
        out += ">" + (bytes ? ByteSize(value) : GroupedNumber(value)) + "</td></tr>";
    }
    out += "</tbody></table></div>";
}

void Visitors(std::string& out, const ReportData& data) {
    Open(out, "visitors", "Top visitors");
    if (data.visitors == 0) {
        Note(out, "The log has no visitors.");
    } else {
        // The count shown is capped at kTopRows, so a log with 4 visitors says "The 4 largest".
        Note(out, "The " + std::to_string(std::min<std::uint64_t>(data.visitors, kTopRows)) + " largest of " +
                      GroupedNumber(static_cast<std::int64_t>(data.visitors)) +
                      " visitors by each count; a visitor is one client host.");
        out += "<div class=\"pair\">";
        VisitorTable(out, "By visits", data.byVisits, &RankedVisitor::visits, false);
        VisitorTable(out, "By pages", data.byPages, &RankedVisitor::pages, false);
        VisitorTable(out, "By bytes", data.byBytes, &RankedVisitor::bytes, true);
        out += "</div>";
    }
    out += "</section>";
}

// One list: the kTopRows largest with their share and a bar, then "other".
// `show` gives the cell's escaped HTML for an entry's text.
template <class Show>
void TopTable(std::string& out, const TopCounts& counts, std::string_view column, Show show) {
    // The heading and any note before the table come from the caller; this writes only the table
    // and, for an inexact list, a note after it.
    const std::vector<TopEntry> top = counts.Top(kTopRows);
    const std::uint64_t total = counts.Total();
    // An empty list writes "None." instead of a table with only a header.
    if (total == 0) {
        Note(out, "None.");
        return;
    }
    // Bars are sized against the largest count, at least 1 so the division is defined: a count of
    // 50 under a largest of 200 draws a bar 25.0% wide.
    const std::uint64_t largest = top.empty() ? 1 : std::max<std::uint64_t>(top.front().count, 1);
    out += "<table><thead><tr><th>";
    out += column;
    out += "</th><th class=\"n\">Visits</th><th class=\"n\">Share</th><th></th></tr></thead><tbody>";
    std::uint64_t shown = 0;
    bool estimated = false;
    for (const TopEntry& entry : top) {
        shown += entry.count;
        // One entry with a nonzero error is enough to choose the note that explains the marked
        // counts.
        estimated = estimated || entry.error > 0;
        char width[32];
        std::snprintf(width, sizeof width, "%.1f",
                      100.0 * static_cast<double>(entry.count) / static_cast<double>(largest));
        out += "<tr><td class=\"t\">" + show(entry.text) + "</td><td class=\"n\">" + (entry.error > 0 ? "&le; " : "") +
               GroupedNumber(static_cast<std::int64_t>(entry.count)) + "</td><td class=\"n\">" +
               Percentage(entry.count, total) + "</td><td class=\"share\"><div class=\"bar\" style=\"width:" + width +
               "%\"></div></td></tr>";
    }
    // What the listed entries leave of the total becomes the "other" row; the number of unlisted
    // texts is added only when counts.Exact() holds.
    if (shown < total) {
        const std::uint64_t rest = total - shown;
        std::string label = "other";
        if (counts.Exact()) {
            const std::size_t more = counts.Distinct() - top.size();
            label += " (" + GroupedNumber(static_cast<std::int64_t>(more)) + " more)";
        }
        out += "<tr class=\"other\"><td>" + label + "</td><td class=\"n\">" +
               GroupedNumber(static_cast<std::int64_t>(rest)) + "</td><td class=\"n\">" + Percentage(rest, total) +
               "</td><td></td></tr>";
    }
    out += "</tbody></table>";
    // Exact lists end here; the others get a note that the list ran out of counters.
    if (counts.Exact()) return;
    const std::string overflow =
        "More different texts came than the " + GroupedNumber(kDefaultTopCapacity) + " counters of this list hold";
    if (estimated) {
        Note(out, overflow +
                      ": a count marked &le; may be too high by at most what the least counted text had when this "
                      "one took its place; every text seen more than once in " +
                      GroupedNumber(kDefaultTopCapacity) + " visits is listed.");
    } else {
        Note(out, overflow +
                      "; the counts shown are exact, as each of these texts kept its counter from its first "
                      "visit on.");
    }
}

// An empty text is shown as `whenEmpty` in italics; any other text is escaped.
std::string PlainText(const std::string& text, std::string_view whenEmpty) {
    return text.empty() ? "<i>" + std::string(whenEmpty) + "</i>" : HtmlEscaped(text);
}

void EntryPages(std::string& out, const ReportData& data) {
    Open(out, "entry-pages", "Entry pages");
    Note(out, "The first request of each visit: the XML log keeps no other request.");
    TopTable(out, data.perVisit.entryPages, "Page",
             [](const std::string& text) { return PlainText(text, "no request"); });
    out += "</section>";
}

void StatusCodes(std::string& out, const ReportData& data) {
    Open(out, "status-codes", "Status codes of the entry requests");
    TopTable(out, data.perVisit.statuses, "Status", [](const std::string& text) {
        // "404" shows as "404 Not Found"; an unlisted code shows alone.
        const std::string_view reason = StatusReason(text);
        return PlainText(text, "none") + (reason.empty() ? "" : " " + std::string(reason));
    });
    out += "</section>";
}

void Referrers(std::string& out, const ReportData& data) {
    Open(out, "referrers", "Referring sites");
    // Referred visits are those the referrer list counted; visits without one are counted apart in
    // withoutReferrer.
    const std::uint64_t referred = data.perVisit.referrers.Total();
    Note(out, Visits(referred) + " of " + GroupedNumber(static_cast<std::int64_t>(data.perVisit.visits)) + " (" +
                  Percentage(referred, data.perVisit.visits) +
                  ") came with a referrer, grouped here by its host name; " + Visits(data.perVisit.withoutReferrer) +
                  " came without one (typed, bookmarked, or the referrer withheld).");
    TopTable(out, data.perVisit.referrers, "Site", [](const std::string& text) {
        // The kNotAnAddress entry is shown in italics without its first and last characters; every
        // other host is escaped.
        return text == kNotAnAddress ? "<i>" + std::string(kNotAnAddress).substr(1, kNotAnAddress.size() - 2) + "</i>"
                                     : HtmlEscaped(text);
    });
    out += "</section>";
}

// The browsers, systems and robots sections, or why they are empty.
bool AgentsGrouped(std::string& out, const ReportData& data) {
    // When the agent list could not be read, this writes the reason and closes the section itself,
    // so each caller returns at once after its Open.
    if (data.perVisit.agentsUnavailable.empty()) return true;
    Note(out, "The agents are not grouped: uap-core's list of user agents could not be read (<bdi>" +
                  HtmlEscaped(data.perVisit.agentsUnavailable) + "</bdi>).");
    out += "</section>";
    return false;
}

std::string FamilyText(const std::string& text) {
    // The catch-all family is named in words; an empty family reads "none".
    return text == kOtherFamily ? "<i>not named by the list</i>" : PlainText(text, "none");
}

void Browsers(std::string& out, const ReportData& data) {
    Open(out, "browsers", "Browsers and clients");
    if (!AgentsGrouped(out, data)) return;
    Note(out,
         "The browser or other client of each visit's first request, by the family uap-core's list of user agents "
         "(the one the ua-parser libraries share) gives its agent; robots are among them.");
    TopTable(out, data.perVisit.browsers, "Browser or client", FamilyText);
    out += "</section>";
}

void Systems(std::string& out, const ReportData& data) {
    Open(out, "systems", "Operating systems");
    if (!AgentsGrouped(out, data)) return;
    Note(out, "The operating system the same agent names, by the same list; robots and scripts mostly name none.");
    TopTable(out, data.perVisit.systems, "System", FamilyText);
    out += "</section>";
}

void Robots(std::string& out, const ReportData& data) {
    Open(out, "robots", "Robots");
    if (!AgentsGrouped(out, data)) return;
    const VisitCounts& visits = data.perVisit;
    Note(out, Visits(visits.robotVisits) + " of " + GroupedNumber(static_cast<std::int64_t>(visits.visits)) + " (" +
                  Percentage(visits.robotVisits, visits.visits) +
                  ") came from robots: crawlers (the list's device family &ldquo;Spider&rdquo;) and scripted "
                  "clients such as curl or Wget. They are counted in every other figure too.");
    TopTable(out, visits.robots, "Robot", [](const std::string& text) { return PlainText(text, "unnamed"); });
    out += "</section>";
}

void HowCounted(std::string& out, const ReportData& data) {
    Open(out, "how-counted", "How it was counted");
    // data.source and the creation time come from the log and are escaped; a missing time reads
    // "(no time given)".
    out += "<dl><dt>XML log</dt><dd><bdi>" + HtmlEscaped(data.source) + "</bdi>, created <bdi>" +
           HtmlEscaped(data.created.empty() ? std::string("(no time given)") : data.created) +
           "</bdi> (the converting computer's local time); " + Visits(data.perVisit.visits) + " of " +
           GroupedNumber(static_cast<std::int64_t>(data.visitors)) + " visitors read.</dd>";
    out +=
        "<dt>A visit</dt><dd>A run of consecutive requests from one client host: a request from another host in "
        "between starts a new visit. The log's visitors, visits, pages and KB are its own totals.</dd>";
    out +=
        "<dt>Entry pages, status codes, referring sites, agents</dt><dd>Each visit counts once, by its first "
        "request: the XML log keeps the first request of each visit only, not the pages viewed after it. Agents are "
        "grouped by uap-core's list of user agents as Debian ships it.</dd>";
    out +=
        "<dt>Times</dt><dd>Each visit's first request at the log's own clock time, as its date is written, "
        "whatever its zone.";
    // Undated visits are mentioned only when there are some.
    if (data.perVisit.times.Undated() > 0) {
        out += " " + Visits(data.perVisit.times.Undated()) + " whose date does not read are in no time chart.";
    }
    out += "</dd><dt>Lists</dt><dd>The " + std::to_string(kTopRows) +
           " largest of each, the rest summed as &ldquo;other&rdquo;; each list holds at most " +
           GroupedNumber(kDefaultTopCapacity) + " counters, so that memory stays bounded, and texts longer than " +
           std::to_string(kDefaultMaxKeyBytes) + " bytes are counted by their beginning.</dd></dl>";
    out += "</section>";
}

}  // namespace

std::string RenderHtmlReport(const ReportData& data) {
    std::string out;
    // Reserving 64 KiB up front saves regrowing the string for pages up to that size.
    out.reserve(64 * 1024);
    // The security policy lets the page load nothing and run no script, allowing inline style
    // only; the charts are inline SVG written into the page.
    out +=
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
        "<meta name=\"referrer\" content=\"no-referrer\">"
        "<title>Report of ";
    AppendHtmlEscaped(out, data.source);
    out += "</title><style>";
    out += kStyle;
    out += "</style></head><body><main><header><h1>Report of <bdi>";
    AppendHtmlEscaped(out, data.source);
    out += "</bdi></h1></header>\n";
    // The sections appear in this order; each writer takes the same string and data, and a newline
    // follows each one.
    for (const auto write : {Totals, OverTime, HourAndDay, Visitors, EntryPages, StatusCodes, Referrers, Browsers,
                             Systems, Robots, HowCounted}) {
        write(out, data);
        out += '\n';
    }
    out += "<footer>Made by corvantis ";
    out += version::kVersion;
    out += "</footer></main></body></html>\n";
    return out;
}

// Replaces a final ".xml" in any case with ".html", otherwise appends it: "logs/Access.XML" gives
// "logs/Access.html". The ending is removed only when the file name is longer than it, so a name
// of just ".xml" gives ".xml.html".
std::string ReportPathFor(const std::string& xmlLogPath) {
    const std::size_t slash = xmlLogPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string path = xmlLogPath;
    if (path.size() > nameStart + 4) {
        std::string ending = path.substr(path.size() - 4);
        std::transform(ending.begin(), ending.end(), ending.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (ending == ".xml") path.resize(path.size() - 4);
    }
    return path + ".html";
}

bool WriteReportFile(const std::string& xmlLogPath, const std::string& htmlPath, AnalysisObserver* observer,
                     const std::atomic<bool>* cancel) {
    const bool fromStdin = xmlLogPath == kStandardStream;
    // The XML log is never replaced by its report, standard input included
    // when it is a file.
    SaveOptions options;
    struct stat status {};
    // For standard input the identity is kept only when it is a regular file; a pipe or terminal
    // gives none, and a failed stat leaves the list empty.
    if (fromStdin ? ::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)
                  : ::stat(xmlLogPath.c_str(), &status) == 0) {
        options.sources.push_back(IdentityOf(status));
    }
    // Opened first: a report that cannot be written is said before the read.
    SafeFileWriter writer = htmlPath == kStandardStream ? SafeFileWriter::ToDescriptor(STDOUT_FILENO, "standard output")
                                                        : SafeFileWriter(htmlPath, std::move(options));
    const std::optional<ReportData> data = fromStdin
                                               ? ReadReportDataStream(STDIN_FILENO, "standard input", observer, cancel)
                                               : ReadReportData(xmlLogPath, observer, cancel);
    // When the log cannot be read, false is returned before Write and Commit, so no page is
    // committed.
    if (!data) return false;
    writer.Write(RenderHtmlReport(*data));
    writer.Commit();
    return true;
}

}  // namespace corvantis
