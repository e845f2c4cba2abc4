#include "xml/XmlLogFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/xml/XmlTestUtil.h"

namespace corvantis {
namespace {

using testing::Body;

TEST(XmlLogFormat, ParsesTheDecimalPrefixOfCounterText) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        const char* text;
        std::int64_t value;
    } rows[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"+", 0},
        {"- 5", 0},
        {"42", 42},
        {"007", 7},
        {"  42", 42},
        {"\t\n\v\f\r 42", 42},
        {"+7", 7},
        {"-5", -5},
        {"12abc", 12},
        {"3862 bytes", 3862},
        {"1.5", 1},
        {"2147483648", 2147483648LL},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"99999999999999999999999", kMax},
        {"-9223372036854775808", kMin},
        {"-9223372036854775809", kMin},
        {"-99999999999999999999999", kMin},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(xmllog::ParseDecimalPrefix(row.text), row.value);
    }
}

TEST(XmlLogFormat, KilobytesAreTruncatedAbsoluteQuotients) {
    const struct {
        std::int64_t bytes;
        std::int64_t kilobytes;
    } rows[] = {
        {0, 0},          {1023, 0},      {1024, 1},      {3000, 2},
        {2326, 2},       {1536, 1},      {-1023, 0},     {-2048, 2},
        {-3000, 2},      {5368709120LL, 5242880},
        {std::numeric_limits<std::int64_t>::min(), 9007199254740992LL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(xmllog::KilobytesOf(row.bytes), row.kilobytes);
    }
}

TEST(XmlLogFormat, FormatsTheCreatedTime) {
    std::tm time{};
    time.tm_year = 2005 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 1;
    time.tm_hour = 4;
    time.tm_min = 6;
    time.tm_sec = 0;
    EXPECT_EQ(xmllog::FormatCreated(time), "03/01/2005 04:06:00");
}

TEST(XmlLogFormat, CounterIsReadParsedAddedAndWrittenBack) {
    CXmlCursor cursor;
    ASSERT_TRUE(cursor.SetDocumentText(
        "<visitor visits=\"5\" pages=\"12abc\" bytes=\"9223372036854775800\" odd=\" -3\"/>"));
    ASSERT_TRUE(cursor.FindElement());
    EXPECT_EQ(xmllog::AddToCounter(cursor, xmllog::visits, 3), 8);
    EXPECT_EQ(xmllog::AddToCounter(cursor, xmllog::pages, 1), 13);
    EXPECT_EQ(xmllog::AddToCounter(cursor, xmllog::bytes, 100), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(xmllog::AddToCounter(cursor, "odd", 1), -2);
    EXPECT_EQ(xmllog::AddToCounter(cursor, "missing", 4), 4);
    EXPECT_EQ(Body(cursor),
              "<visitor visits=\"8\" pages=\"13\" bytes=\"9223372036854775807\" odd=\"-2\" missing=\"4\"/>");
    cursor.ResetToDocument();
    EXPECT_THROW(xmllog::AddToCounter(cursor, xmllog::visits, 1), Error);
}

TEST(XmlLogFormat, BeginsTheDocumentWithTheRootAndItsSixAttributes) {
    CXmlCursor cursor;
    ASSERT_TRUE(cursor.SetDocumentText("<old><visitor/></old>"));
    const XmlElement root = xmllog::BeginLogDocument(cursor, "03/31/2005 14:06:00");
    EXPECT_EQ(root, cursor.GetCurrentElement());
    EXPECT_EQ(Body(cursor),
              "<dataroot vendor=\"Brelmot LLC.\" url=\"https://www.brelmot.example/\" "
              "created=\"03/31/2005 14:06:00\" totalvisitors=\"\" totalpages=\"\" totalKB=\"\"/>");
    EXPECT_FALSE(cursor.LeaveElement());  // on the root, at document level
    // No merged line: totals of zero.
    xmllog::WriteTotals(cursor, root, 0, 0, 0);
    EXPECT_EQ(cursor.GetAttributeText(xmllog::totalvisitors), "0");
    EXPECT_EQ(cursor.GetAttributeText(xmllog::totalKB), "0");
}

// One merged line of the worked example.
struct Line {
    std::string host;
    std::string date;
    std::string cmd;
    std::string request;
    std::string httpver;
    int httpcode;
    std::int64_t bytes;
    std::string referrer;
    std::string agent;
};

// A minimal merge, enough to build the worked example through the cursor and
// the format helpers: a visit is a run of lines of one host.
class ExampleBuilder {
public:
    explicit ExampleBuilder(CXmlCursor& cursor) : m_cursor(cursor) {
        m_root = xmllog::BeginLogDocument(cursor, "03/31/2005 14:06:00");
    }

    void Merge(const Line& line) {
        m_cursor.MoveToElement(m_root);
        m_cursor.EnterElement();
        bool found = false;
        while (m_cursor.FindElement(xmllog::visitor)) {
            if (m_cursor.GetAttributeText(xmllog::host) == line.host) {
                found = true;
                break;
            }
        }
        const bool newVisit = line.host != m_lastHost;
        if (!found) {
            m_cursor.AddElement(xmllog::visitor);
            const XmlElement visitor = m_cursor.GetCurrentElement();
            m_cursor.SetAttributeText(visitor, xmllog::host, line.host);
            m_cursor.SetAttributeInt(visitor, xmllog::visits, 1);
            m_cursor.SetAttributeInt(visitor, xmllog::pages, 1);
            m_cursor.SetAttributeInt(visitor, xmllog::bytes, line.bytes);
            m_cursor.EnterElement();
            m_cursor.AddElement(xmllog::visits);
            AddVisit(line);
            m_cursor.AddElement(xmllog::whois);
        } else {
            if (newVisit) xmllog::AddToCounter(m_cursor, xmllog::visits, 1);
            xmllog::AddToCounter(m_cursor, xmllog::pages, 1);
            xmllog::AddToCounter(m_cursor, xmllog::bytes, line.bytes);
            if (newVisit) {
                m_cursor.EnterElement();
                m_cursor.FindElement(xmllog::visits);
                AddVisit(line);
            }
        }
        m_visits += newVisit ? 1 : 0;
        m_pages += 1;
        m_kilobytes += xmllog::KilobytesOf(line.bytes);
        m_lastHost = line.host;
    }

    void Finish() { xmllog::WriteTotals(m_cursor, m_root, m_visits, m_pages, m_kilobytes); }

private:
    // Standing on `visits`: appends one visit with the line's values.
    void AddVisit(const Line& line) {
        m_cursor.EnterElement();
        m_cursor.ResetCurrentPosition();
        m_cursor.AddElement(xmllog::visit);
        m_cursor.SetAttributeText(m_cursor.GetCurrentElement(), xmllog::date, line.date);
        m_cursor.EnterElement();
        m_cursor.AddElement(xmllog::cmd, line.cmd);
        m_cursor.AddElement(xmllog::request, line.request);
        m_cursor.AddElement(xmllog::httpver, line.httpver);
        m_cursor.AddElement(xmllog::httpcode, std::to_string(line.httpcode));
        m_cursor.AddElement(xmllog::referrer, line.referrer);
        m_cursor.AddElement(xmllog::agent, line.agent);
        m_cursor.LeaveElement();
        m_cursor.LeaveElement();
    }

    CXmlCursor& m_cursor;
    XmlElement m_root;
    std::string m_lastHost;
    std::int64_t m_visits = 0;
    std::int64_t m_pages = 0;
    std::int64_t m_kilobytes = 0;
};

std::string ReadGolden(const std::string& name) {
    std::ifstream in(std::string(CORVANTIS_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << "missing golden file " << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(XmlLogFormat, WorkedExampleMatchesItsGoldenFiles) {
    const Line line1{"10.1.2.3", "31/Mar/2005:14:05:09 +0300", "GET", "/index.html", "HTTP/1.1",
                     200,        2326,  "",  "Mozilla/4.0"};
    Line line2{"10.1.2.3", "31/Mar/2005:14:05:11 +0300", "GET", "/logo.gif", "HTTP/1.1",
               200,        1536,  "",  "Mozilla/4.0"};
    const struct {
        const char* golden;
        std::string secondHost;
    } rows[] = {
        {"worked_example_one_host.xml", "10.1.2.3"},
        {"worked_example_two_hosts.xml", "10.1.2.4"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.golden);
        CXmlCursor cursor;
        ExampleBuilder builder(cursor);
        builder.Merge(line1);
        line2.host = row.secondHost;
        builder.Merge(line2);
        builder.Finish();
        EXPECT_EQ(cursor.SaveToString(), ReadGolden(row.golden));
    }
}

}  // namespace
}  // namespace corvantis
