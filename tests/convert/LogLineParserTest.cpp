/*
 * Tests the combined-log line parser ParseLogLine and the reader ReadCombinedLine. kAcceptedRows
 * fixes the record for lines the parser accepts, each tried on a fresh record and on one filled by
 * DirtyRecord; kRejectedRows fixes the LineRejection for refused lines and checks that the record
 * is left unchanged. ReadCombinedLine must match the parser on every accepted row in both time
 * modes, read some refused rows that real servers write, and report the CombinedLayout it found.
 * Last, the compiled combined format string is compared with the reader, and the set of rows where
 * they differ is fixed.
 */
#include "convert/LogLineParser.h"

#include "convert/CombinedLineReader.h"
#include "convert/LogFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "RecordFields.h"
#include "ScopedTimeZone.h"

namespace corvantis {
namespace {

using namespace std::string_literals;
using test::ExpectFields;
using test::Fields;
using test::ScopedTimeZone;

// A record left over from an earlier line: every field must be overwritten by
// an accepted line and kept by a rejected one.
CAccessLogRecord DirtyRecord() {
    // Every text field gets the same marker and both numbers 999, values no row expects, so any
    // field a parse leaves unwritten shows up as a mismatch.
    CAccessLogRecord record;
    for (std::string* text : {&record.m_strHost, &record.m_strUser, &record.m_strDate, &record.m_strHttpVer,
                              &record.m_strRequest, &record.m_strReferrer, &record.m_strAgent, &record.m_strCmd}) {
        *text = "stale value from the previous line";
    }
    record.m_nHttpCode = 999;
    record.m_nBytes = 999;
    return record;
}

// The date as stored for kHead lines without local time: the bracket contents without the
// brackets.
constexpr const char* kDate = "10/Oct/2000:13:55:36 -0700";
const std::string kHead = "10.0.0.7 - - [10/Oct/2000:13:55:36 -0700] ";
// A 5000-byte host and a 5004-character target (1 + 3000 + 3 + 2000) show that words are taken
// whole with no length cap.
const std::string kLongHost = std::string(5000, 'h');
const std::string kLongTarget = "/" + std::string(3000, 'p') + "?q=" + std::string(2000, 'v');

struct AcceptedRow {
    const char* name;
    std::string line;
    Fields fields;
};

// Notable rows: a "-" user or referrer becomes empty but a "-" agent stays "-"; a "-" size reads
// 0; a "-" status ends the "%d %d" scan, so the size is 0 too; a status past the signed 32-bit
// range reads 0 while the size is still read; "200-5" scans as 200 and -5. A bracket without a
// zone leaves the date with a trailing blank, and NUL bytes in a std::string line stay part of the
// fields.
const AcceptedRow kAcceptedRows[] = {
    {"combined line; brackets in the agent do not disturb it",
     R"x(10.0.0.7 - alice [10/Oct/2000:13:55:36 -0700] "GET /img/logo.gif HTTP/1.0" 200 2326 "/index.html" "TestAgent/4.0 [en] (X11; I)")x",
     {"10.0.0.7", "alice", kDate, "GET", "/img/logo.gif", "HTTP/1.0", 200, 2326, "/index.html",
      "TestAgent/4.0 [en] (X11; I)"}},
    {"dash user and referrer become empty, dash agent stays",
     kHead + R"("GET / HTTP/1.1" 200 5 "-" "-")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, 5, "", "-"}},
    {"size written as dash",
     kHead + R"("GET / HTTP/1.1" 304 - "-" "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 304, 0, "", "A"}},
    {"status written as dash ends the number scan",
     kHead + R"("GET / HTTP/1.1" - 512 "-" "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 0, 0, "", "A"}},
    {"one-word request line", kHead + R"("-" 400 0 "-" "-")", {"10.0.0.7", "", kDate, "", "", "", 400, 0, "", "-"}},
    {"two-word request line",
     kHead + R"("GET /" 200 - "-" "curl/7.81.0")",
     {"10.0.0.7", "", kDate, "", "", "", 200, 0, "", "curl/7.81.0"}},
    {"words after the third are ignored",
     kHead + R"(" GET  /a  b HTTP/1.1 " 200 1 "-" "A")",
     {"10.0.0.7", "", kDate, "GET", "/a", "b", 200, 1, "", "A"}},
    {"bracket without zone keeps a trailing blank",
     R"(h - u [10/Oct/2000:13:55:36] "GET / HTTP/1.0" 200 1 "-" "A")",
     {"h", "u", "10/Oct/2000:13:55:36 ", "GET", "/", "HTTP/1.0", 200, 1, "", "A"}},
    {"leading white space and runs of blanks",
     " \t 10.0.0.1   -   bob   [ 10/Oct/2000:13:55:36   -0700  ] \"GET / HTTP/1.1\"  200   7  \"r\" \"A\"",
     {"10.0.0.1", "bob", kDate, "GET", "/", "HTTP/1.1", 200, 7, "r", "A"}},
    {"every kind of white space separates head tokens",
     "h\v-\fu\r[10/Oct/2000:13:55:36\t-0700\n] \"GET / HTTP/1.1\" 200 7 \"-\" \"A\"",
     {"h", "u", kDate, "GET", "/", "HTTP/1.1", 200, 7, "", "A"}},
    {"quoted fields after the agent are ignored",
     kHead + R"("GET / HTTP/1.1" 200 7 "-" "A" "cookie=1; b=2" "Time: 58774 microsecs")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, 7, "", "A"}},
    {"text before the request and between referrer and agent is ignored",
     kHead + R"([69420] "GET / HTTP/1.1" 200 7 "r" junk "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, 7, "r", "A"}},

    // Quotes escaped by the server do not end a field; the text stays as written.
    {"escaped quotes inside the agent",
     kHead + R"("GET / HTTP/1.1" 200 7 "-" "Mozilla \"Bot\" 1.0" "x")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, 7, "", R"(Mozilla \"Bot\" 1.0)"}},
    {"escaped quotes inside the request",
     kHead + R"("GET /q?a=\"x\" HTTP/1.1" 200 7 "-" "A")",
     {"10.0.0.7", "", kDate, "GET", R"(/q?a=\"x\")", "HTTP/1.1", 200, 7, "", "A"}},
    {"escaped backslash before a closing quote",
     kHead + R"("GET / HTTP/1.1" 200 7 "C:\\" "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, 7, R"(C:\\)", "A"}},
    {"escaped backslash then escaped quote",
     kHead + R"("GET / HTTP/1.1" 200 7 "a\\\"b" "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, 7, R"(a\\\"b)", "A"}},

    // No length limit on tokens or words.
    {"very long host and target are taken whole",
     kLongHost + R"( - u [10/Oct/2000:13:55:36 -0700] "GET )" + kLongTarget + R"( HTTP/1.1" 200 7 "-" "A")",
     {kLongHost, "u", kDate, "GET", kLongTarget, "HTTP/1.1", 200, 7, "", "A"}},

    // Fewer than six quotes: an unclosed field runs to the end, a missing one is empty.
    {"common log format",
     R"(1.56.136.157 - - [08/Sep/2009:07:54:07 -0400] "GET /x HTTP/1.1" 304 -)",
     {"1.56.136.157", "", "08/Sep/2009:07:54:07 -0400", "GET", "/x", "HTTP/1.1", 304, 0, "", ""}},
    {"line ends after the bracket",
     "10.0.0.7 - - [10/Oct/2000:13:55:36 -0700]",
     {"10.0.0.7", "", kDate, "", "", "", 0, 0, "", ""}},
    {"unclosed request line",
     kHead + R"("GET / HTTP/1.1)",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 0, 0, "", ""}},
    {"referrer without agent",
     kHead + R"("GET / HTTP/1.1" 200 1063 "-")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, 1063, "", ""}},
    {"unclosed referrer",
     kHead + R"("GET / HTTP/1.1" 200 1 "http://x/)",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, 1, "http://x/", ""}},
    {"unclosed agent",
     kHead + R"("GET / HTTP/1.1" 200 1 "-" "Mozilla/5.0 (X11)",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, 1, "", "Mozilla/5.0 (X11"}},

    // Status and size read as "%d %d" into 32 and 64 bits.
    {"status at the 32-bit limit, size beyond it",
     kHead + R"("GET / HTTP/1.1" 2147483647 3000000000 "-" "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 2147483647, 3000000000LL, "", "A"}},
    {"status beyond 32 bits reads 0, size still read",
     kHead + R"("GET / HTTP/1.1" 2147483648 17 "-" "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 0, 17, "", "A"}},
    {"size at the 64-bit limit",
     kHead + R"("GET / HTTP/1.1" 200 9223372036854775807 "-" "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, INT64_MAX, "", "A"}},
    {"size beyond 64 bits reads 0",
     kHead + R"("GET / HTTP/1.1" 200 9223372036854775808 "-" "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, 0, "", "A"}},
    {"signed numbers",
     kHead + R"("GET / HTTP/1.1" +200 -5 "-" "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, -5, "", "A"}},
    {"leading zeros",
     kHead + R"("GET / HTTP/1.1" 000000000000000000000200 00012 "-" "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, 12, "", "A"}},
    {"letters after the status end the scan",
     kHead + R"("GET / HTTP/1.1" 200abc 5 "-" "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, 0, "", "A"}},
    {"size glued to the status by its sign",
     kHead + R"("GET / HTTP/1.1" 200-5 "-" "A")",
     {"10.0.0.7", "", kDate, "GET", "/", "HTTP/1.1", 200, -5, "", "A"}},

    // Lines are bytes: NUL does not end them, nothing is reinterpreted.
    {"NUL bytes inside the line",
     "h\0x - - [10/Oct/2000:13:55:36 -0700] \"GET /\0 HTTP/1.1\" 200 1 \"-\" \"A\0B\""s,
     {"h\0x"s, "", kDate, "GET", "/\0"s, "HTTP/1.1", 200, 1, "", "A\0B"s}},
    {"NUL before the bracket does not cut the line",
     "h - u\0 [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.1\" 200 1"s,
     {"h", "u\0"s, kDate, "GET", "/", "HTTP/1.1", 200, 1, "", ""}},
    {"bytes above 127 pass unchanged",
     kHead + "\"GET /caf\xE9 HTTP/1.1\" 200 1 \"-\" \"\xC3\xA9\xFF\"",
     {"10.0.0.7", "", kDate, "GET", "/caf\xE9", "HTTP/1.1", 200, 1, "", "\xC3\xA9\xFF"}},
};

TEST(ParseLogLineTest, AcceptedLines) {
    for (const AcceptedRow& row : kAcceptedRows) {
        SCOPED_TRACE(row.name);
        CAccessLogRecord fresh;
        // A fresh record checks what the parser writes.
        ASSERT_TRUE(ParseLogLine(row.line, fresh, false));
        ExpectFields(fresh, row.fields);

        // Regression: a record reused across lines kept fields the line did not fill.
        CAccessLogRecord reused = DirtyRecord();
        // The dirty record checks that the parser also writes fields the line lacks; in the common
        // log row, for example, referrer and agent must come out empty, not as the marker.
        ASSERT_TRUE(ParseLogLine(row.line, reused, false));
        ExpectFields(reused, row.fields);
    }
}

struct RejectedRow {
    const char* name;
    std::string line;
    LineRejection reason;
};

using R = LineRejection;
// The expected reasons follow how the head before the time stamp reads. A bracketed IPv6 host or a
// ']' at the start gives TooFewFields. A fourth word such as a virtual host or a two-word user
// gives NoOpeningBracket, and so does a missing logname, which makes the stamp itself the third
// word. ReadsWhatRealServersWrite reuses rows 0, 1 and 4 to 9 by index, so this order matters.
const RejectedRow kRejectedRows[] = {
    {"empty line", "", R::EmptyLine},
    {"no closing bracket", R"(10.0.0.7 - - [10/Oct/2000:13:55:36 -0700 "GET / HTTP/1.1" 200 1)", R::NoClosingBracket},
    {"nothing before the bracket", R"(] "GET / HTTP/1.1" 200 1 "-" "A")", R::TooFewFields},
    {"only white space before the bracket", " \t ] \"GET / HTTP/1.1\" 200 1", R::TooFewFields},
    {"virtual host in front of the client",
     R"(www.example.org:80 203.0.113.80 - - [06/May/2019:06:28:20 +0000] "GET / HTTP/1.1" 301 577 "-" "A")",
     R::NoOpeningBracket},
    {"user name with a blank", R"(h - al ice [10/Oct/2000:13:55:36 -0700] "GET / HTTP/1.1" 200 1)",
     R::NoOpeningBracket},
    {"logname missing", R"(h - [10/Oct/2000:13:55:36 -0700] "GET / HTTP/1.1" 200 1)", R::NoOpeningBracket},
    {"time stamp glued to the user", R"(h - u[10/Oct/2000:13:55:36 -0700] "GET / HTTP/1.1" 200 1)",
     R::NoOpeningBracket},
    {"nothing inside the brackets", R"(h - u [ ] "GET / HTTP/1.1" 200 1)", R::NoTimeStamp},
    {"a bracketed host ends the head early", R"([::1] - - [10/Oct/2000:13:55:36 -0700] "GET /" 200 1)",
     R::TooFewFields},
};

TEST(ParseLogLineTest, RejectedLinesLeaveTheRecordUntouchedAndSayWhy) {
    for (const RejectedRow& row : kRejectedRows) {
        SCOPED_TRACE(row.name);
        CAccessLogRecord record = DirtyRecord();
        EXPECT_FALSE(ParseLogLine(row.line, record, false));
        // Both time modes must refuse. Then the reason is taken on the same record, which must
        // still hold the marker after all three calls.
        EXPECT_FALSE(ParseLogLine(row.line, record, true));
        EXPECT_EQ(ParseLogLineWithReason(row.line, record, false), row.reason);
        const CAccessLogRecord dirty = DirtyRecord();
        // Built in the Fields order: host, user, date, method, target, protocol, status, size,
        // referrer, agent.
        Fields untouched{dirty.m_strHost,     dirty.m_strUser,    dirty.m_strDate,   dirty.m_strCmd,
                         dirty.m_strRequest,  dirty.m_strHttpVer, dirty.m_nHttpCode, dirty.m_nBytes,
                         dirty.m_strReferrer, dirty.m_strAgent};
        ExpectFields(record, untouched);
    }
}

TEST(ParseLogLineTest, EveryReasonHasItsOwnText) {
    std::set<std::string_view> texts;
    // Reasons are made by casting 0 to kLineRejectionCount - 1, so the loop covers every reason
    // only while the enum values run from zero without gaps.
    for (std::size_t i = 0; i < kLineRejectionCount; ++i) {
        const std::string_view text = LineRejectionText(static_cast<LineRejection>(i));
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of(":\t\n"), std::string_view::npos) << text;  // a rejects line splits on ": "
        texts.insert(text);
    }
    // A set the size of the count means no two reasons share a text.
    EXPECT_EQ(texts.size(), kLineRejectionCount);
}

TEST(ParseLogLineTest, LocalTimeRewritesTheTimeStamp) {
    struct Row {
        const char* name;
        const char* tz;
        std::string line;
        const char* date;
    };
    // The rows trace the conversion. 13:55:36 -0700 is 20:55:36 UTC and is printed as -0000 under
    // UTC0, or as 15:55:36 -0500 under the EST rule. The July Berlin stamp 12:00 +0000 becomes
    // 13:00 +0100, the standard offset, not summer time's. A stamp without a zone cannot be
    // converted, so the date becomes empty.
    const Row rows[] = {
        {"computer on UTC", "UTC0", kHead + R"("GET / HTTP/1.1" 200 1 "-" "A")", "10/Oct/2000:20:55:36 -0000"},
        {"computer five hours west", "EST5EDT,M3.2.0,M11.1.0", kHead + R"("GET / HTTP/1.1" 200 1 "-" "A")",
         "10/Oct/2000:15:55:36 -0500"},
        {"bracket without zone gives empty date text", "UTC0", R"(h - u [10/Oct/2000:13:55:36] "GET / HTTP/1.1" 200 1)",
         ""},
        {"summer time stamp keeps the standard offset", "Europe/Berlin",
         R"(h - u [15/Jul/2020:12:00:00 +0000] "GET / HTTP/1.1" 200 1)", "15/Jul/2020:13:00:00 +0100"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScopedTimeZone zone(row.tz);
        CAccessLogRecord record = DirtyRecord();
        ASSERT_TRUE(ParseLogLine(row.line, record, true));
        EXPECT_EQ(record.m_strDate, row.date);
        // Method and status are checked too, to show the conversion leaves the rest of the record
        // alone.
        EXPECT_EQ(record.m_strCmd, "GET");
        EXPECT_EQ(record.m_nHttpCode, 200);
    }
}

// The reader conversions use: wherever the parser accepts a line, the same
// record (the parser is its oracle), and the lines of real servers that it
// refuses or misreads read right.
TEST(ReadCombinedLineTest, GivesTheParsersRecordWhereverItAccepts) {
    // A fixed UTC zone makes the local-time pass give the same result on any machine.
    const ScopedTimeZone zone("UTC0");
    for (const AcceptedRow& row : kAcceptedRows) {
        SCOPED_TRACE(row.name);
        for (const bool localTime : {false, true}) {
            CAccessLogRecord expected;
            // The parser's own record is the expected value, so this test needs no second table.
            ASSERT_TRUE(ParseLogLine(row.line, expected, localTime));
            CAccessLogRecord record = DirtyRecord();
            // layout starts as VirtualHost so the check below shows the reader wrote Combined
            // rather than leaving the value alone.
            CombinedLayout layout = CombinedLayout::VirtualHost;
            ASSERT_EQ(ReadCombinedLine(row.line, record, localTime, &layout), LineRejection::Accepted);
            EXPECT_EQ(layout, CombinedLayout::Combined);
            ExpectFields(record, {expected.m_strHost, expected.m_strUser, expected.m_strDate, expected.m_strCmd,
                                  expected.m_strRequest, expected.m_strHttpVer, expected.m_nHttpCode, expected.m_nBytes,
                                  expected.m_strReferrer, expected.m_strAgent});
        }
    }
}

constexpr const char* kStampText = "11/Dec/2023:10:00:00 +0000";
const std::string kStamp = std::string("[") + kStampText + "]";
const std::string kTail = R"( "GET / HTTP/1.1" 200 5 "-" "A")";
// Host and user are blank here and are filled in per row by WithHead.
const Fields kTailFields{"", "", kStampText, "GET", "/", "HTTP/1.1", 200, 5, "", "A"};

Fields WithHead(const std::string& host, const std::string& user, Fields fields = kTailFields) {
    fields.host = host;
    fields.user = user;
    return fields;
}

TEST(ReadCombinedLineTest, ReadsWhatRealServersWrite) {
    struct Row {
        const char* name;
        std::string line;
        std::optional<Fields> fields;  // none: refused, with the parser's reason
        CombinedLayout layout = CombinedLayout::Combined;
    };
    using L = CombinedLayout;
    const Row rows[] = {
        // The parser's refusals, read again.
        {"virtual host in front of the client", kRejectedRows[4].line,
         Fields{"203.0.113.80", "", "06/May/2019:06:28:20 +0000", "GET", "/", "HTTP/1.1", 301, 577, "", "A"},
         L::VirtualHost},
        {"user name with a blank", kRejectedRows[5].line,
         Fields{"h", "al ice", kDate, "GET", "/", "HTTP/1.1", 200, 1, "", ""}},
        {"logname missing: read as an empty user", kRejectedRows[6].line,
         Fields{"h", "", kDate, "GET", "/", "HTTP/1.1", 200, 1, "", ""}},
        {"time stamp glued to the user", kRejectedRows[7].line,
         Fields{"h", "u", kDate, "GET", "/", "HTTP/1.1", 200, 1, "", ""}},
        {"a bracketed host", kRejectedRows[9].line, Fields{"[::1]", "", kDate, "", "", "", 200, 1, "", ""}},
        {"empty line", kRejectedRows[0].line, std::nullopt},
        {"no closing bracket", kRejectedRows[1].line, std::nullopt},
        {"nothing inside the brackets", kRejectedRows[8].line, std::nullopt},

        // The three shapes of the issue's real logs.
        {"nginx: an empty user", "127.0.0.35 -  " + kStamp + kTail, WithHead("127.0.0.35", "")},
        {"a user of two words", "10.0.0.1 - john doe " + kStamp + kTail, WithHead("10.0.0.1", "john doe")},
        {"a user in brackets", "10.0.0.2 - [admin] " + kStamp + kTail, WithHead("10.0.0.2", "[admin]")},
        {"vhost_combined", "www.example.org:80 203.62.1.80 - - " + kStamp + kTail, WithHead("203.62.1.80", ""),
         L::VirtualHost},

        // Never a made-up visitor.
        {"regression: a vhost line whose user is in brackets made the visitor localhost:80, dated admin",
         "localhost:80 ::1 - [admin] " + kStamp + kTail, WithHead("::1", "[admin]"), L::VirtualHost},
        {"a vhost line with a user of two words", "localhost:443 10.1.1.1 - john doe " + kStamp + kTail,
         WithHead("10.1.1.1", "john doe"), L::VirtualHost},
        {"a vhost line with an IPv6 client and a logname", "[::1]:8080 2001:db8::2 1j0vhgd jsmith " + kStamp + kTail,
         WithHead("2001:db8::2", "jsmith"), L::VirtualHost},
        {"a host NAME:PORT with a user of several words is no visitor", "www:80 - john doe " + kStamp + kTail,
         std::nullopt},
        {"an IPv6 client is no virtual host", "2001:db8::80 - john doe " + kStamp + kTail,
         WithHead("2001:db8::80", "john doe")},
        {"a proxy's client:port with a one-word user stays as the parser reads it",
         "10.0.0.9:51234 10.0.0.1 bob " + kStamp + kTail, WithHead("10.0.0.9:51234", "bob")},
        {"without a well-formed time stamp the parser's reading stands",
         "www:80 10.0.0.1 - [admin] [10/Oct/2000:13:55:36]" + kTail,
         Fields{"www:80", "", "admin ", "GET", "/", "HTTP/1.1", 200, 5, "", "A"}},

        // What the second look does not take.
        {"a time stamp not followed by a request", "10.0.0.1 - john doe " + kStamp + " [69420]" + kTail, std::nullopt},
        {"only a host before the time stamp", "10.0.0.1 " + kStamp + kTail, std::nullopt},
        {"a malformed time stamp", "10.0.0.1 - john doe [11/Dec/2023:10:00 +0000]" + kTail, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ": " + row.line);
        CAccessLogRecord record = DirtyRecord();
        // layout is seeded with the opposite of the expected value, so the layout check fails if
        // the reader never sets it.
        CombinedLayout layout = row.layout == L::Combined ? L::VirtualHost : L::Combined;
        const LineRejection reason = ReadCombinedLine(row.line, record, false, &layout);
        if (!row.fields) {
            CAccessLogRecord scratch;
            // For refused lines the reader must give the parser's reason; a scratch record is used
            // so the dirty one stays as it was.
            EXPECT_EQ(reason, ParseLogLineWithReason(row.line, scratch, false));
            EXPECT_NE(reason, LineRejection::Accepted);
            // The host still holding the marker shows a refused line wrote nothing to the record.
            EXPECT_EQ(record.m_strHost, DirtyRecord().m_strHost);
            continue;
        }
        ASSERT_EQ(reason, LineRejection::Accepted);
        EXPECT_EQ(layout, row.layout);
        ExpectFields(record, *row.fields);
    }
}

// The combined format string, compiled, against the combined reader on the
// edge lines: the same record, but for the odd lines a server does not write,
// where the parser is lenient and the format string strict or literal.
TEST(ReadCombinedLineTest, TheCombinedFormatStringDiffersOnlyOnOddLines) {
    // The combined format string is compiled from the named-format table, the same text the named
    // format is defined by.
    const auto formatString = LogFormat::Compile(kNamedLogFormats[kCombinedLogFormat].formatString);
    ASSERT_TRUE(formatString);
    const std::set<std::string> odd = {
        // Blanks where the format has none, or several where it has one.
        "leading white space and runs of blanks",
        "every kind of white space separates head tokens",
        // Fewer than six quotes: the parser leaves the missing fields empty,
        // the format string wants its quotes.
        "common log format",
        "NUL before the bracket does not cut the line",  // no referrer and agent either
        "line ends after the bracket",
        "unclosed request line",
        "referrer without agent",
        "unclosed referrer",
        "unclosed agent",
        // Text the parser skips where the format has none.
        "text before the request and between referrer and agent is ignored",
        // "%d %d" over status and size: a status that does not scan ends the
        // parser's scan; the format string reads each field on its own.
        "status written as dash ends the number scan",
        "letters after the status end the scan",
        "size glued to the status by its sign",
    };
    std::set<std::string> differing;
    for (const AcceptedRow& row : kAcceptedRows) {
        CAccessLogRecord byReader, byString;
        // The reader is called here without the layout argument; only the record is compared.
        ASSERT_EQ(ReadCombinedLine(row.line, byReader, false), LineRejection::Accepted);
        const bool read = formatString->Read(row.line, byString, false) == LineRejection::Accepted;
        // A row differs if the format string refuses it or if any of the ten fields disagrees.
        if (!read || byString.m_strHost != byReader.m_strHost || byString.m_strUser != byReader.m_strUser ||
            byString.m_strDate != byReader.m_strDate || byString.m_strCmd != byReader.m_strCmd ||
            byString.m_strRequest != byReader.m_strRequest || byString.m_strHttpVer != byReader.m_strHttpVer ||
            byString.m_nHttpCode != byReader.m_nHttpCode || byString.m_nBytes != byReader.m_nBytes ||
            byString.m_strReferrer != byReader.m_strReferrer || byString.m_strAgent != byReader.m_strAgent) {
            differing.insert(row.name);
        }
    }
    // Equality of sets works both ways: a new differing row fails, and so does a listed row that
    // no longer differs.
    EXPECT_EQ(differing, odd);
}

}  // namespace
}  // namespace corvantis
