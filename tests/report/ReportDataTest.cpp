/*
 * Tests ReadReportDataBytes, which reads XML log bytes into ReportData: totals from the root's
 * attributes, three visitor rankings and per-visit counts of dates, entry pages, statuses,
 * referrers and agents. It also checks the refusals for text that is not a log, and ReferringSite,
 * which names the site a referrer points to. Visit and Visitor build the XML the tests feed in,
 * and Hosts reduces a ranking to its host names so it can be compared in order.
 */
#include "report/ReportData.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/Error.h"

namespace corvantis {
namespace {

// Texts go in as given, with no escaping, so a caller passes escaped text such as "&amp;" or a raw
// CDATA section itself.
std::string Visit(const std::string& date, const std::string& request, const std::string& status,
                  const std::string& referrer, const std::string& agent = "Mozilla/5.0") {
    return "<visit date='" + date + "'><cmd>GET</cmd><request>" + request + "</request><httpver>HTTP/1.1</httpver>" +
           "<httpcode>" + status + "</httpcode><referrer>" + referrer + "</referrer><agent>" + agent +
           "</agent></visit>";
}

// The counts become attributes that the rankings use. The content goes inside the visits element
// and is followed by an empty whois.
std::string Visitor(const std::string& host, int visits, int pages, int bytes, const std::string& content) {
    return "<visitor host='" + host + "' visits='" + std::to_string(visits) + "' pages='" + std::to_string(pages) +
           "' bytes='" + std::to_string(bytes) + "'><visits>" + content + "</visits><whois/></visitor>";
}

// Keeps the ranking's order so the comparisons check it.
std::vector<std::string> Hosts(const std::vector<RankedVisitor>& rows) {
    std::vector<std::string> hosts;
    for (const RankedVisitor& row : rows) hosts.push_back(row.host);
    return hosts;
}

TEST(ReportData, GathersTotalsVisitorsAndFirstRequests) {
    const std::string xml =
        "<?xml version='1.0'?><dataroot vendor='v' created='03/31/2005 14:06:00' totalvisitors='4' "
        "totalpages='9' totalKB='12'>" +
        Visitor("10.0.0.1", 2, 5, 100,
                Visit("31/Mar/2005:14:05:09 +0300", "/", "200", "https://WWW.Example.org:8080/a?b") +
                    Visit("01/Apr/2005:09:00:00 +0300", "/a&amp;b", "404", "")) +
        Visitor("10.0.0.2", 1, 3, 5000, Visit("30/Mar/2005:23:59:59 +0300", "/", "200", "android-app://com.x/")) +
        // CDATA and references read as text; a second `visits` element is
        // not the visitor's, as for the analysis.
        Visitor("10.0.0.3", 1, 1, 100,
                "<visit date='not a date'><request><![CDATA[/<cdata>]]></request><httpcode>200</httpcode>"
                "<referrer>plain text</referrer></visit></visits><visits>" +
                    Visit("01/Jan/2000:00:00:00 +0000", "/ignored", "500", "")) +
        "</dataroot>";
    // The totals come from the root's attributes (4, 9, 12), not from counting visits. The visitor
    // count is 3, the visitor elements read.
    const ReportData data = ReadReportDataBytes(xml, "log.xml");
    EXPECT_EQ(data.source, "log.xml");
    EXPECT_EQ(data.created, "03/31/2005 14:06:00");
    EXPECT_EQ(data.totalVisits, 4);
    EXPECT_EQ(data.totalPages, 9);
    EXPECT_EQ(data.totalKB, 12);
    EXPECT_EQ(data.visitors, 3u);
    // Equal values keep the log's order.
    EXPECT_EQ(Hosts(data.byVisits), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(Hosts(data.byPages), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(Hosts(data.byBytes), (std::vector<std::string>{"10.0.0.2", "10.0.0.1", "10.0.0.3"}));

    const VisitCounts& visits = data.perVisit;
    // 2 + 1 + 1 visits: the visit in the second visits element is not counted. The visit dated
    // "not a date" counts as undated.
    EXPECT_EQ(visits.visits, 4u);
    EXPECT_EQ(visits.times.Dated(), 3u);
    EXPECT_EQ(visits.times.Undated(), 1u);
    // The earliest and latest dates win, not the first and last in the log order.
    EXPECT_EQ(visits.firstDate, "30/Mar/2005:23:59:59 +0300");
    EXPECT_EQ(visits.lastDate, "01/Apr/2005:09:00:00 +0300");
    // The first request of each visit is its entry page. Entities and CDATA read as their text,
    // and equal counts are listed in text order: "/<cdata>" comes before "/a&b", though the log
    // has them the other way round.
    EXPECT_EQ(visits.entryPages.Top(5), (std::vector<TopEntry>{{"/", 2, 0}, {"/<cdata>", 1, 0}, {"/a&b", 1, 0}}));
    EXPECT_EQ(visits.statuses.Top(5), (std::vector<TopEntry>{{"200", 3, 0}, {"404", 1, 0}}));
    // The host is lowercased and its port dropped; an app referrer gives its package, and plain
    // text counts as kNotAnAddress. The empty referrer counts only in withoutReferrer.
    EXPECT_EQ(visits.referrers.Top(5),
              (std::vector<TopEntry>{{std::string(kNotAnAddress), 1, 0}, {"com.x", 1, 0}, {"www.example.org", 1, 0}}));
    EXPECT_EQ(visits.withoutReferrer, 1u);
}

TEST(ReportData, ReadsEveryTextAsTheCursorWouldShowIt) {
    // A line end in a text (which the conversion never writes) becomes the
    // escape every reader shows; a visit without children counts as empty texts.
    const std::string xml = "<dataroot>" +
                            Visitor("h", 1, 1, 1,
                                    "<visit date='31/Mar/2005:14:05:09 +0300'><request>/a&#10;b</request>"
                                    "<request>/second</request></visit><visit/>") +
                            "</dataroot>";
    const ReportData data = ReadReportDataBytes(xml);
    // The first request of the first visit is read and the second ignored. The childless visit
    // adds an empty entry page, which sorts first.
    EXPECT_EQ(data.perVisit.entryPages.Top(5), (std::vector<TopEntry>{{"", 1, 0}, {"/a\\x0ab", 1, 0}}));
    // Neither visit has an httpcode, so both count under an empty status and both lack a referrer.
    EXPECT_EQ(data.perVisit.statuses.Top(5), (std::vector<TopEntry>{{"", 2, 0}}));
    EXPECT_EQ(data.perVisit.withoutReferrer, 2u);
    // The root here has no totalvisitors attribute.
    EXPECT_EQ(data.totalVisitsText, "");
}

// Agents grouped by uap-core's list, which the program's package depends on.
TEST(ReportData, GroupsTheAgentsByTheFieldsList) {
    // Grouping needs the list at its default path; without it there is nothing to compare.
    if (!std::filesystem::exists(kDefaultAgentPatternsPath)) GTEST_SKIP() << "uap-core is not installed";
    // The two Chrome versions must fall into one "Chrome" row of 2. Googlebot counts both as a
    // browser and as a robot. Googlebot, curl and the empty agent make the 3 "Other" systems. The
    // empty agent is still counted, so the browser total is 6.
    const char* const agents[] = {
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
        "Safari/537.36",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/121.0.0.0 "
        "Safari/537.36",
        "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/17.1 Mobile/15E148 Safari/604.1",
        "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
        "curl/8.4.0",
        "",
    };
    std::string visits;
    for (const char* agent : agents) visits += Visit("31/Mar/2005:14:05:09 +0300", "/", "200", "", agent);
    const ReportData data = ReadReportDataBytes("<dataroot>" + Visitor("h", 6, 6, 6, visits) + "</dataroot>");
    const VisitCounts& counts = data.perVisit;
    EXPECT_EQ(counts.agentsUnavailable, "");
    EXPECT_EQ(counts.browsers.Top(3),
              (std::vector<TopEntry>{{"Chrome", 2, 0}, {"Googlebot", 1, 0}, {"Mobile Safari", 1, 0}}));
    EXPECT_EQ(counts.browsers.Total(), 6u);
    EXPECT_EQ(counts.systems.Top(2), (std::vector<TopEntry>{{"Other", 3, 0}, {"Windows", 2, 0}}));
    EXPECT_EQ(counts.robotVisits, 2u);
    EXPECT_EQ(counts.robots.Top(5), (std::vector<TopEntry>{{"Googlebot", 1, 0}, {"curl", 1, 0}}));
}

// A list that cannot be loaded is reported and leaves the agent counts empty.
TEST(ReportData, LeavesTheAgentsUngroupedWithoutTheList) {
    const ReportData data = ReadReportDataBytes(
        "<dataroot>" + Visitor("h", 1, 1, 1, Visit("31/Mar/2005:14:05:09 +0300", "/", "200", "")) + "</dataroot>",
        "log.xml", "/nonexistent/regexes.yaml");
    // The reason starts with the list's path and ": ", then the system's message.
    EXPECT_EQ(data.perVisit.agentsUnavailable.rfind("/nonexistent/regexes.yaml: ", 0), 0u)
        << data.perVisit.agentsUnavailable;
    EXPECT_EQ(data.perVisit.browsers.Total(), 0u);
    EXPECT_EQ(data.perVisit.entryPages.Total(), 1u);  // the rest is counted as ever
}

// Each message starts with the source name given. The empty text gets its own reason rather than a
// parse error.
TEST(ReportData, RefusesWhatIsNotAnXmlLog) {
    const struct {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<other/>", "log.xml: not an XML log: no dataroot element"},
        {"<dataroot><visitor>", "log.xml: damaged XML log: the document ends inside an element"},
        {"", "log.xml: not an XML log: the document is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        try {
            ReadReportDataBytes(c.xml, "log.xml");
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            // Only the prefix is compared, so any detail after it may vary.
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.message).size()), c.message);
        }
    }
    EXPECT_THROW(ReadReportData("/nonexistent/log.xml"), Error);
}

TEST(ReportData, KeepsTheLeadingVisitorsOnly) {
    std::string xml = "<dataroot>";
    // Pages rise with i, bytes fall with i, and visits cycle through 0 to 6, so each ranking has a
    // different leader.
    for (int i = 0; i < 60; ++i) xml += Visitor("h" + std::to_string(i), i % 7, i, 60 - i, "");
    xml += "</dataroot>";
    const ReportData data = ReadReportDataBytes(xml);
    // Pages run from 59 down, and the last kept is h35, so the expected count of kept rows is 59 -
    // 35 + 1 = 25.
    ASSERT_EQ(data.byPages.size(), kTopRows);
    EXPECT_EQ(data.byPages.front().host, "h59");
    EXPECT_EQ(data.byPages.back().host, "h35");
    EXPECT_EQ(data.byBytes.front().host, "h0");
    // Six visits: h6, h13, ..., h55 in the log's order, then the fives.
    EXPECT_EQ(data.byVisits.front().host, "h6");
    // Eight hosts have six visits (i = 6, 13, ..., 55), so index 8 is the first five in the log:
    // h5.
    EXPECT_EQ(data.byVisits[8].host, "h5");
}

// The host is lowercased with its user part up to the last '@', its port, path, query and fragment
// removed. IPv6 brackets are kept, an app referrer gives its package, and markup in a host is kept
// raw up to the first '/'. Other schemes, scheme-relative or empty hosts, an unclosed bracket, a
// scheme that starts with a digit, and "-" all give kNotAnAddress.
TEST(ReportData, NamesTheReferringSite) {
    const struct {
        const char* referrer;
        const char* site;
    } cases[] = {
        {"https://www.example.org/path?q=1", "www.example.org"},
        {"http://User:Pw@WWW.Example.ORG:8080/", "www.example.org"},
        {"https://example.org?x=/y", "example.org"},
        {"https://example.org#frag", "example.org"},
        {"http://[2001:db8::1]:8080/x", "[2001:db8::1]"},
        {"android-app://com.google.android.gm/", "com.google.android.gm"},
        {"http://a@b@evil.example/", "evil.example"},
        {"http://<script>alert(1)</script>/", "<script>alert(1)<"},
        {"javascript:alert(1)", "(not a web address)"},
        {"data:text/html,<script>", "(not a web address)"},
        {"//example.org/", "(not a web address)"},
        {"https://", "(not a web address)"},
        {"http://[::1/", "(not a web address)"},
        {"1http://x/", "(not a web address)"},
        {"-", "(not a web address)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.referrer);
        EXPECT_EQ(ReferringSite(c.referrer), c.site);
    }
}

}  // namespace
}  // namespace corvantis
