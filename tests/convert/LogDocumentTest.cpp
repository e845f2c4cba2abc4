#include "convert/LogDocument.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "LogLines.h"
#include "TestFiles.h"
#include "convert/LogLineParser.h"

namespace corvantis {
namespace {

// The plain search the index replaces: every visitor from the first, comparing
// its stored host.
class LinearSearchBuilder final : public LogDocumentBuilder {
public:
    using LogDocumentBuilder::LogDocumentBuilder;
    bool FindVisitor(std::string_view host) override {
        CXmlCursor& cursor = Cursor();
        cursor.ResetToDocument();
        cursor.FindElement("dataroot");
        cursor.EnterElement();
        while (cursor.FindElement()) {
            if (cursor.GetAttributeText("host") == host) return true;
        }
        return false;
    }
};

std::string Build(LogDocumentBuilder& builder, CXmlCursor& cursor, const std::vector<std::string>& lines) {
    builder.Begin("01/02/2003 04:05:06");
    CAccessLogRecord record;
    for (const auto& line : lines) {
        record.Clear();
        if (ParseLogLine(line, record, false)) builder.Merge(record);
    }
    builder.Finish();
    return cursor.SaveToString();
}

// The worked example of the XML log, built by the real builder from the log
// lines it stands for: one visitor with one visit, then two visitors.
TEST(LogDocumentBuilder, WorkedExampleMatchesItsGoldenFiles) {
    const std::string line1 =
        "10.1.2.3 - - [31/Mar/2005:14:05:09 +0300] \"GET /index.html HTTP/1.1\" 200 2326 \"\" \"Mozilla/4.0\"";
    const struct {
        const char* golden;
        std::string line2;
    } rows[] = {
        {"worked_example_one_host.xml",
         "10.1.2.3 - - [31/Mar/2005:14:05:11 +0300] \"GET /logo.gif HTTP/1.1\" 200 1536 \"\" \"Mozilla/4.0\""},
        {"worked_example_two_hosts.xml",
         "10.1.2.4 - - [31/Mar/2005:14:05:11 +0300] \"GET /logo.gif HTTP/1.1\" 200 1536 \"\" \"Mozilla/4.0\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.golden);
        CXmlCursor cursor;
        LogDocumentBuilder builder(cursor);
        builder.Begin("03/31/2005 14:06:00");
        for (const std::string& line : {line1, row.line2}) {
            CAccessLogRecord record;
            ASSERT_TRUE(ParseLogLine(line, record, false)) << line;
            builder.Merge(record);
        }
        builder.Finish();
        EXPECT_EQ(cursor.SaveToString(),
                  test::ReadFile(std::string(CORVANTIS_SOURCE_DIR) + "/tests/xml/data/" + row.golden));
    }
}

// A log where hosts come back both right away and after others, with sizes
// around the KB boundary and some rejected lines.
std::vector<std::string> GeneratedLog(std::size_t count) {
    std::mt19937 random(20240611);
    std::vector<std::string> hosts;
    for (int i = 0; i < 300; ++i) hosts.push_back("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    std::vector<std::string> lines;
    std::string host = hosts[0];
    for (std::size_t i = 0; i < count; ++i) {
        if (random() % 3 != 0) host = hosts[random() % (random() % 4 == 0 ? hosts.size() : 20)];
        if (random() % 50 == 0) {
            lines.push_back("rejected line " + std::to_string(i));
            continue;
        }
        lines.push_back(test::CombinedLine(host, static_cast<std::int64_t>(random() % 5000), static_cast<int>(i % 60),
                                           "GET /page" + std::to_string(random() % 100) + " HTTP/1.1"));
    }
    return lines;
}

// Builds `lines` with the index and with the linear search; the documents
// must be identical. Returns the indexed builder's visitor and visit counts.
std::pair<std::uint64_t, std::int64_t> BuildBothWays(const std::vector<std::string>& lines) {
    CXmlCursor indexed, linear;
    LogDocumentBuilder fast(indexed);
    LinearSearchBuilder reference(linear);
    const std::string expected = Build(reference, linear, lines);
    EXPECT_EQ(Build(fast, indexed, lines), expected);
    EXPECT_EQ(fast.TotalVisits(), reference.TotalVisits());
    return {fast.Visitors(), fast.TotalVisits()};
}

TEST(LogDocument, IndexGivesTheSameDocumentAsALinearSearch) {
    EXPECT_EQ(BuildBothWays(GeneratedLog(20000)).first, 300u);
}

// Visitor identity is the host as stored in the document, so two hosts the
// XML layer stores alike must not give two visitors with one host.
TEST(LogDocument, HostsStoredAlikeAreOneVisitor) {
    struct Case {
        const char* name;
        std::string first;
        std::string second;
    };
    const Case cases[] = {
        {"Windows-1252 byte and its UTF-8 form", "h\x80", "h\xE2\x82\xAC"},
        {"control character and its escaped spelling", "h\x01", "h\\x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [visitors, visits] = BuildBothWays(
            {test::CombinedLine(c.first, 1, 1), test::CombinedLine("x", 1, 2), test::CombinedLine(c.second, 1, 3)});
        EXPECT_EQ(visitors, 2u);
        EXPECT_EQ(visits, 3);
    }
}

}  // namespace
}  // namespace corvantis
