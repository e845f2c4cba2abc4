/*
 * Tests the HTML report end to end. The first tests cover the text helpers: escaping, grouped
 * numbers, byte sizes, percentages, durations and the chart's grid step. Then come the notes the
 * page adds when a top list overflowed or the agent list could not be read, and the rule that
 * names the report file. The file tests render kLog through WriteReportFile and expect exactly
 * what RenderHtmlReport gives for the same bytes. Every refused or cancelled write must leave the
 * folder as it was.
 */
#include "report/HtmlReport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>

#include "TestFiles.h"
#include "base/Error.h"
#include "report/HtmlText.h"
#include "report/SvgChart.h"

namespace corvantis {
namespace {

// One visitor with a 200 and a 404 visit, the second with an outside referrer, so the status and
// referrer sections get rows. The totals match the visits: 2 visits, 3 pages.
const std::string kLog =
    "<dataroot created='03/31/2005 14:06:00' totalvisitors='2' totalpages='3' totalKB='1'>"
    "<visitor host='10.0.0.1' visits='2' pages='3' bytes='2048'><visits>"
    "<visit date='31/Mar/2005:14:05:09 +0300'><request>/</request><httpcode>200</httpcode><referrer/></visit>"
    "<visit date='31/Mar/2005:15:05:09 +0300'><request>/b</request><httpcode>404</httpcode>"
    "<referrer>https://example.org/</referrer></visit></visits><whois/></visitor></dataroot>";

// Each of the characters markup could use is replaced. An entity already in the text is escaped
// again, so "&amp;" stays visible text. Multibyte UTF-8 passes through unchanged.
TEST(HtmlText, EscapesWhatMarkupCouldUse) {
    const struct {
        const char* text;
        const char* html;
    } cases[] = {
        {"plain /path?a=1", "plain /path?a=1"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
        {"' onmouseover='x", "&#39; onmouseover=&#39;x"},
        {"&amp; stays text", "&amp;amp; stays text"},
        {"caf\xc3\xa9 \xe2\x80\xae", "caf\xc3\xa9 \xe2\x80\xae"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HtmlEscaped(c.text), c.html);
    }
}

// Byte sizes step by 1024: 1536 / 1024 = 1.5 KB, and 2556604 / 1048576 ≈ 2.44, shown as 2.4 MB. A
// duration keeps its largest unit and the next one down, dropping a zero: 90061 s is 1 day 1 hour
// 1 minute 1 second but reads "1 day 1 hour".
TEST(HtmlText, WritesNumbersForPeople) {
    EXPECT_EQ(GroupedNumber(0), "0");
    EXPECT_EQ(GroupedNumber(999), "999");
    EXPECT_EQ(GroupedNumber(1000), "1,000");
    EXPECT_EQ(GroupedNumber(1234567), "1,234,567");
    EXPECT_EQ(GroupedNumber(-1234567), "-1,234,567");
    EXPECT_EQ(GroupedNumber(INT64_MAX), "9,223,372,036,854,775,807");
    EXPECT_EQ(ByteSize(0), "0 bytes");
    EXPECT_EQ(ByteSize(1), "1 byte");
    EXPECT_EQ(ByteSize(1023), "1023 bytes");
    EXPECT_EQ(ByteSize(1536), "1.5 KB");
    EXPECT_EQ(ByteSize(2556604), "2.4 MB");
    EXPECT_EQ(ByteSize(INT64_MAX), "8.0 EB");
    EXPECT_EQ(Percentage(1, 3), "33.3 %");
    EXPECT_EQ(Percentage(0, 0), "0 %");
    EXPECT_EQ(Duration(0), "0 seconds");
    EXPECT_EQ(Duration(1), "1 second");
    EXPECT_EQ(Duration(1682), "28 minutes 2 seconds");
    EXPECT_EQ(Duration(3600), "1 hour");
    EXPECT_EQ(Duration(90061), "1 day 1 hour");
    EXPECT_EQ(Duration(40 * 86400 + 59), "40 days");
}

// The cases expect the smallest of 1, 2 or 5 times a power of ten that is at least max / 4, and
// never below 1. So 41 / 4 = 10.25 gives 20, and 737415 / 4 ≈ 184354 gives 200000.
TEST(SvgChart, StepsTheGridRoundly) {
    const struct {
        std::uint64_t max;
        std::uint64_t step;
    } cases[] = {{0, 1}, {1, 1}, {3, 1}, {9, 5}, {10, 5}, {11, 5}, {40, 10}, {41, 20}, {737415, 200000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max);
        EXPECT_EQ(GridStep(c.max, 4), c.step);
    }
    // Markup characters in each bar text and in the title must come out escaped wherever they
    // land: in the aria-label, in the title element and in the text element.
    BarChart chart;
    chart.title = "a <b>";
    chart.bars.push_back({3, "<tip>", "<tick>", "&"});
    std::string svg;
    AppendSvgBarChart(svg, chart);
    EXPECT_NE(svg.find("aria-label=\"a &lt;b&gt;\""), std::string::npos);
    EXPECT_NE(svg.find("<title>&lt;tip&gt;</title>"), std::string::npos);
    EXPECT_NE(svg.find(">&lt;tick&gt;</text>"), std::string::npos);
    EXPECT_EQ(svg.find("<tip>"), std::string::npos);
}

// Exactly kDefaultTopCapacity distinct pages fill every counter at 1 without overflowing, so no
// note appears yet.
TEST(HtmlReport, SaysWhenAListOutgrewItsCounters) {
    ReportData data;
    TopCounts& pages = data.perVisit.entryPages;
    for (std::size_t i = 0; i < kDefaultTopCapacity; ++i) pages.Add("/once/" + std::to_string(i));
    EXPECT_EQ(RenderHtmlReport(data).find("More different texts came"), std::string::npos);
    for (int i = 0; i < 3; ++i) pages.Add("/late");  // takes over a counter of 1
    const std::string html = RenderHtmlReport(data);
    // The taken-over counter's 1 plus the three adds gives the bound 4.
    EXPECT_NE(html.find("<td class=\"t\">/late</td><td class=\"n\">&le; 4</td>"), std::string::npos);
    EXPECT_NE(html.find("a count marked &le; may be too high"), std::string::npos);
}

// The reason holds markup characters. In each agent section, the first "could not be read" must be
// the escaped reason inside bdi, and it must come before that section closes.
TEST(HtmlReport, SaysWhyTheAgentsAreNotGrouped) {
    ReportData data;
    data.perVisit.agentsUnavailable = "/x/<regexes>.yaml: No such file or directory";
    const std::string html = RenderHtmlReport(data);
    for (const char* id : {"browsers", "systems", "robots"}) {
        const std::size_t section = html.find("<section id=\"" + std::string(id) + "\"");
        ASSERT_NE(section, std::string::npos) << id;
        EXPECT_EQ(
            html.find("could not be read (<bdi>/x/&lt;regexes&gt;.yaml: No such file or directory</bdi>)", section),
            html.find("could not be read", section))
            << id;
        EXPECT_LT(html.find("could not be read", section), html.find("</section>", section)) << id;
    }
}

// Only a trailing ".xml", in any case, is replaced by ".html"; otherwise ".html" is appended. A
// folder named ".xml", a bare ".xml" name and ".xml.gz" keep their text.
TEST(HtmlReport, PutsTheReportBesideTheLog) {
    EXPECT_EQ(ReportPathFor("access.xml"), "access.html");
    EXPECT_EQ(ReportPathFor("logs/March.XML"), "logs/March.html");
    EXPECT_EQ(ReportPathFor("logs/access"), "logs/access.html");
    EXPECT_EQ(ReportPathFor("logs.xml/access"), "logs.xml/access.html");
    EXPECT_EQ(ReportPathFor("dir/.xml"), "dir/.xml.html");
    EXPECT_EQ(ReportPathFor("access.xml.gz"), "access.xml.gz.html");
}

TEST(HtmlReport, WritesTheReportOfAFile) {
    test::TempDir dir;
    test::WriteFile(dir.File("log.xml"), kLog);
    ASSERT_TRUE(WriteReportFile(dir.File("log.xml"), dir.File("log.html")));
    const std::string html = test::ReadFile(dir.File("log.html"));
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    for (const char* id : kReportSections) {
        EXPECT_NE(html.find("<section id=\"" + std::string(id) + "\""), std::string::npos) << id;
    }
    EXPECT_NE(html.find("Visits per hour"), std::string::npos);
    EXPECT_NE(html.find("404 Not Found"), std::string::npos);
    EXPECT_NE(html.find("example.org"), std::string::npos);
    // The same source name is passed, so the file written must equal the page rendered in memory
    // byte for byte.
    EXPECT_EQ(html, RenderHtmlReport(ReadReportDataBytes(kLog, dir.File("log.xml"))));
}

// Covers a file that is not a log, a missing log, output onto the log itself, and output into a
// missing folder. After all four, the old page and the log must be unchanged.
TEST(HtmlReport, FailsWithoutTouchingAnything) {
    test::TempDir dir;
    test::WriteFile(dir.File("log.xml"), kLog);
    test::WriteFile(dir.File("other.xml"), "<other/>");
    test::WriteFile(dir.File("old.html"), "old");
    const struct {
        std::string xml;
        std::string html;
        std::string message;
    } cases[] = {
        {dir.File("other.xml"), dir.File("old.html"), dir.File("other.xml") + ": not an XML log: no dataroot element"},
        {dir.File("missing.xml"), dir.File("old.html"), dir.File("missing.xml") + ": No such file or directory"},
        {dir.File("log.xml"), dir.File("log.xml"), "Cannot save " + dir.File("log.xml")},
        {dir.File("log.xml"), dir.File("no/such/dir.html"), "Cannot save " + dir.File("no/such/dir.html")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml + " -> " + c.html);
        try {
            WriteReportFile(c.xml, c.html);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            // Only the prefix is compared, so any detail after it may vary.
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
        }
    }
    EXPECT_EQ(test::ReadFile(dir.File("old.html")), "old");
    EXPECT_EQ(test::ReadFile(dir.File("log.xml")), kLog);

    // The cancel flag is already set when the write starts.
    const std::atomic<bool> cancel = true;
    EXPECT_FALSE(WriteReportFile(dir.File("log.xml"), dir.File("old.html"), nullptr, &cancel));
    EXPECT_EQ(test::ReadFile(dir.File("old.html")), "old");
    // No partial or temporary file may remain beside the three written here.
    EXPECT_EQ(test::Entries(dir.Path()), (std::vector<std::string>{"log.xml", "old.html", "other.xml"}));
}

}  // namespace
}  // namespace corvantis
