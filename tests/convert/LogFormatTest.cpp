// Log formats by name and by format string: which lines each reads, into
// which fields, and the format strings refused.

#include "convert/LogFormat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "RecordFields.h"
#include "ScopedTimeZone.h"

namespace corvantis {
namespace {

using test::Fields;

// The combined layout written as a format string, so that rows can compare it with the named
// combined format on the same lines.
constexpr const char* kCombinedString = R"(%h %l %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i")";
// An nginx-style format whose last variable, $http_x_forwarded_for, has no record field, so the
// rows expect that quoted field to be read and dropped.
constexpr const char* kNginxMain =
    R"($remote_addr - $remote_user [$time_local] "$request" $status $body_bytes_sent "$http_referer" )"
    R"("$http_user_agent" "$http_x_forwarded_for")";
// The +0100 offset lets the local-time test show the stamp moving: 10:00:00 at +0100 becomes
// 09:00:00 in UTC.
constexpr const char* kDate = "11/Dec/2023:10:00:00 +0100";
const std::string kStamp = std::string("[") + kDate + "]";

const std::string kCombined =
    "10.0.0.7 - alice " + kStamp + R"( "GET /a?b=1 HTTP/1.1" 200 2326 "http://r/" "Agent/1.0")";
// Expected fields in the order host, user, date, method, target, protocol, status, size, referrer,
// agent; the logname after the host has no slot and never shows up.
const Fields kCombinedFields{"10.0.0.7", "alice", kDate, "GET",       "/a?b=1",
                             "HTTP/1.1", 200,     2326,  "http://r/", "Agent/1.0"};
const std::string kCommon = "10.0.0.7 - alice " + kStamp + R"( "GET /a?b=1 HTTP/1.1" 200 2326)";
// A common line has no referrer or agent, so both are expected empty.
const Fields kCommonFields{"10.0.0.7", "alice", kDate, "GET", "/a?b=1", "HTTP/1.1", 200, 2326, "", ""};
const std::string kVhost =
    "www.example.org:443 10.0.0.7 - alice " + kStamp + R"( "GET /a?b=1 HTTP/1.1" 200 2326 "http://r/" "Agent/1.0")";

struct Row {
    const char* name;
    std::string format;
    std::string line;
    std::optional<Fields> fields;  // none: the line is refused
};

// Each row is compiled and read by ReadsEachLayoutIntoTheRecord; format is either a format name or
// a format string. The named combined format and the combined format string differ on kVhost: the
// name yields kCombinedFields, while the string refuses the line. A time stamp without a zone
// keeps a trailing blank in the date, as in the parser. Unknown directives and variables still
// consume a field, so the fields after them line up.
const Row kRows[] = {
    // The named formats.
    {"combined", "combined", kCombined, kCombinedFields},
    {"combined reads a vhost_combined line as such", "combined", kVhost, kCombinedFields},
    {"common", "common", kCommon, kCommonFields},
    {"common ignores a combined line's referrer and agent", "common", kCombined, kCommonFields},
    {"common refuses a vhost_combined line", "common", kVhost, std::nullopt},
    {"vhost_combined drops the virtual host and port", "vhost_combined", kVhost, kCombinedFields},
    {"vhost_combined refuses a combined line", "vhost_combined", kCombined, std::nullopt},
    {"vhost_combined with an IPv6 client and extra fields", "vhost_combined",
     "localhost:443 2001:db8::7 1j0vhgd jsmith " + kStamp + R"( "GET / HTTP/2.0" 200 17 "-" "M" 116075)",
     Fields{"2001:db8::7", "jsmith", kDate, "GET", "/", "HTTP/2.0", 200, 17, "", "M"}},
    {"combinedio keeps %b and drops %I %O", "combinedio", kCombined + " 512 2700", kCombinedFields},
    {"combinedio refuses a combined line", "combinedio", kCombined, std::nullopt},

    // The three shapes real servers write, through the combined format string.
    {"nginx: an empty user", kCombinedString, "127.0.0.35 -  " + kStamp + R"( "GET / HTTP/1.1" 200 612 "-" "curl/8.0")",
     Fields{"127.0.0.35", "", kDate, "GET", "/", "HTTP/1.1", 200, 612, "", "curl/8.0"}},
    {"a user with a blank", kCombinedString, "10.0.0.1 - john doe " + kStamp + R"( "GET / HTTP/1.1" 200 5 "-" "A")",
     Fields{"10.0.0.1", "john doe", kDate, "GET", "/", "HTTP/1.1", 200, 5, "", "A"}},
    {"a user in brackets", kCombinedString, "10.0.0.2 - [admin] " + kStamp + R"( "GET / HTTP/1.1" 200 5 "-" "A")",
     Fields{"10.0.0.2", "[admin]", kDate, "GET", "/", "HTTP/1.1", 200, 5, "", "A"}},
    {"never a host NAME:PORT with a user of several words", kCombinedString, kVhost, std::nullopt},
    {"never two words as one host", "$remote_addr - $remote_user [$time_local] \"$request\"",
     "localhost:80 127.0.0.1 - - " + kStamp + R"( "GET / HTTP/1.1")", std::nullopt},

    // Fields as the servers write them.
    {"IPv6 host", kCombinedString, "2001:db8::1 - - " + kStamp + R"( "GET / HTTP/1.1" 200 5 "-" "A")",
     Fields{"2001:db8::1", "", kDate, "GET", "/", "HTTP/1.1", 200, 5, "", "A"}},
    {"size written as dash", kCombinedString, "h - - " + kStamp + R"( "GET / HTTP/1.1" 304 - "-" "A")",
     Fields{"h", "", kDate, "GET", "/", "HTTP/1.1", 304, 0, "", "A"}},
    {"escaped quotes stay in the agent", kCombinedString,
     "h - - " + kStamp + R"( "GET / HTTP/1.1" 200 1 "-" "Bot \"x\" 1" "tail")",
     Fields{"h", "", kDate, "GET", "/", "HTTP/1.1", 200, 1, "", R"(Bot \"x\" 1)"}},
    {"an unescaped quote inside the request ends it only where the format goes on", kCombinedString,
     "h - - " + kStamp + R"( "GET /q?s=<b>"x"</b> HTTP/1.0" 404 9 "-" "A")",
     Fields{"h", "", kDate, "GET", R"(/q?s=<b>"x"</b>)", "HTTP/1.0", 404, 9, "", "A"}},
    {"extra fields at the end are ignored", kCombinedString, kCombined + R"( "cookie=1" 1234)", kCombinedFields},
    {"a missing referrer and agent: refused by the combined format string", kCombinedString, kCommon, std::nullopt},
    {"a two-word request line leaves method, target and protocol empty", kCombinedString,
     "h - - " + kStamp + R"( "GET /" 200 5 "-" "A")", Fields{"h", "", kDate, "", "", "", 200, 5, "", "A"}},
    {"a line that ends early", kCombinedString, "h - - " + kStamp + R"( "GET / HTTP/1.1" 200)", std::nullopt},
    {"an empty line", kCombinedString, "", std::nullopt},

    // Format strings of other layouts.
    {"unknown directives are fields read and dropped",
     R"(%h %l %u %t "%r" %>s %b %D "%{X-Forwarded-For}i" %{c}C %k "%{Referer}i" "%{User-agent}i")",
     "h - u " + kStamp + R"( "GET / HTTP/1.1" 200 5 1234 "1.2.3.4, 5.6.7.8" a=b 0 "-" "A")",
     Fields{"h", "u", kDate, "GET", "/", "HTTP/1.1", 200, 5, "", "A"}},
    {"the format as written in the server's configuration", R"(%h %l %u %t \"%r\" %>s %b)", kCommon, kCommonFields},
    {"nginx main: an unknown variable is a skipped field", kNginxMain,
     "127.0.0.1 - - " + kStamp + R"( "GET / HTTP/1.1" 200 612 "-" "curl/8.0" "10.1.1.1, 10.2.2.2")",
     Fields{"127.0.0.1", "", kDate, "GET", "/", "HTTP/1.1", 200, 612, "", "curl/8.0"}},
    {"nginx with an empty user", kNginxMain,
     "127.0.0.35 -  " + kStamp + R"( "GET / HTTP/1.1" 200 612 "-" "curl/8.0" "-")",
     Fields{"127.0.0.35", "", kDate, "GET", "/", "HTTP/1.1", 200, 612, "", "curl/8.0"}},
    {"${name} as well as $name", R"(${remote_addr} [${time_local}] ${status})", "h " + kStamp + " 503",
     Fields{"h", "", kDate, "", "", "", 503, 0, "", ""}},
    {"%a is the host without %h, %O the size without %b", R"(%a %t "%r" %>s %O)",
     "::1 " + kStamp + R"( "GET / HTTP/1.1" 200 740)",
     Fields{"::1", "", kDate, "GET", "/", "HTTP/1.1", 200, 740, "", ""}},
    {"%B is the size; the first status wins", R"(%h %t %s %>s %B)", "h " + kStamp + " 302 200 17",
     Fields{"h", "", kDate, "", "", "", 302, 17, "", ""}},
    {"no time stamp in the format: empty date", R"(%h "%r" %>s)", R"(h "GET / HTTP/1.1" 200)",
     Fields{"h", "", "", "GET", "/", "HTTP/1.1", 200, 0, "", ""}},
    {"a time stamp without zone", R"(%h %t)", "h [10/Oct/2000:13:55:36]",
     Fields{"h", "", "10/Oct/2000:13:55:36 ", "", "", "", 0, 0, "", ""}},
    {"an empty time stamp is refused", R"(%h %t %>s)", "h [] 200", std::nullopt},
    {"a literal at the start", R"(host=%h status=%>s)", "host=h status=404 more",
     Fields{"h", "", "", "", "", "", 404, 0, "", ""}},
    {"a literal at the start that is not there", R"(host=%h status=%>s)", "h status=404", std::nullopt},
    {"an empty host is no visitor", R"(%h|%>s)", "|200", std::nullopt},
    {"a literal percent", R"(%h 100%% %>s)", "h 100% 200", Fields{"h", "", "", "", "", "", 200, 0, "", ""}},
    {"tabs between fields", "%h\\t%>s\\t%b", "h\t200\t5", Fields{"h", "", "", "", "", "", 200, 5, "", ""}},
};

// Runs every kRows entry through LogFormat::Compile and then Read.
TEST(LogFormatTest, ReadsEachLayoutIntoTheRecord) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.name) + " | " + row.format + " | " + row.line);
        std::string problem;
        // A compile failure fills problem, which the assertion prints so that a bad row shows why
        // it failed.
        const auto format = LogFormat::Compile(row.format, &problem);
        ASSERT_TRUE(format) << problem;
        CAccessLogRecord record;
        // A marker host lets a refused row prove Read wrote nothing to the record; accepted rows
        // overwrite it.
        record.m_strHost = "untouched";
        // The false argument asks for no local-time conversion, so dates keep the offset they were
        // written with.
        const LineRejection reason = format->Read(row.line, record, false);
        if (!row.fields) {
            EXPECT_NE(reason, LineRejection::Accepted);
            EXPECT_EQ(record.m_strHost, "untouched");
            continue;
        }
        ASSERT_EQ(reason, LineRejection::Accepted);
        // Compares all ten fields against the row's expectation.
        test::ExpectFields(record, *row.fields);
    }
}

TEST(LogFormatTest, LocalTimeMovesTheTimeStampAsTheParserDoes) {
    // Under UTC0 the stamp 10:00:00 +0100 becomes 09:00:00 and is written with -0000, for the
    // named formats and the format strings alike.
    const test::ScopedTimeZone zone("UTC0");
    for (const char* format : {"combined", "common", kCombinedString, kNginxMain}) {
        SCOPED_TRACE(format);
        CAccessLogRecord record;
        // The extra quoted "-" supplies kNginxMain's forwarded-for field; the other formats ignore
        // fields after the agent.
        ASSERT_EQ(LogFormat::Compile(format)->Read(kCombined + R"( "-")", record, true), LineRejection::Accepted);
        EXPECT_EQ(record.m_strDate, "11/Dec/2023:09:00:00 -0000");
    }
}

TEST(LogFormatTest, NamesAndLabels) {
    // A default-constructed LogFormat is the combined format under its name.
    EXPECT_TRUE(LogFormat().IsCombined());
    EXPECT_EQ(LogFormat().Name(), "combined");
    for (std::size_t i = 0; i < kNamedLogFormatCount; ++i) {
        const auto format = LogFormat::Compile(kNamedLogFormats[i].name);
        ASSERT_TRUE(format);
        EXPECT_EQ(format->Name(), kNamedLogFormats[i].name);
        // For a named format the label is the bare name; for a format string it is the string in
        // single quotes, as checked at the end.
        EXPECT_EQ(format->Label(), kNamedLogFormats[i].name);
        EXPECT_TRUE(format->IsNamed());
        // IsCombined holds only for the entry at kCombinedLogFormat, never for a compiled format
        // string, not even kCombinedString.
        EXPECT_EQ(format->IsCombined(), i == kCombinedLogFormat);
        EXPECT_EQ(LogFormat::Named(i).Name(), kNamedLogFormats[i].name);
        // Every named format's own string compiles.
        EXPECT_TRUE(LogFormat::Compile(kNamedLogFormats[i].formatString));
    }
    const auto given = LogFormat::Compile(kCombinedString);
    ASSERT_TRUE(given);
    // A format string is never reported as named, even when its layout matches a named one.
    EXPECT_FALSE(given->IsNamed());
    EXPECT_FALSE(given->IsCombined());
    EXPECT_EQ(given->Label(), std::string("'") + kCombinedString + "'");
}

TEST(LogFormatTest, RefusesMalformedFormatsNamingTheProblem) {
    struct Case {
        const char* format;
        const char* problem;
    };
    // Positions in the messages count from 1: in "%h %{Referer" the unclosed '%{' starts at the
    // fourth character, and in "$remote_addr ${time_local" the '${' starts at the fourteenth.
    // Format names are case-sensitive, so "Combined" is an unknown name. A format without %h, %a
    // or $remote_addr is refused, whatever else it has.
    const Case cases[] = {
        {"", "the format is empty"},
        {"%h %{Referer", "'%{' at character 4 is not closed by '}'"},
        {"%h %", "'%' at the end has no directive letter"},
        {"%h %{X}", "'%{X}' at the end has no directive letter"},
        {"%h %>", "'%>' at the end has no directive letter"},
        {"%h %-", "'%-' at character 4 is not a directive"},
        {"$remote_addr ${time_local", "'${' at character 14 is not closed by '}'"},
        {"$remote_addr ${}", "'${}' at character 14 names no variable"},
        {"%l %u %t", "the format has no client host field (%h, %a or $remote_addr)"},
        {"$remote_user [$time_local]", "the format has no client host field (%h, %a or $remote_addr)"},
        {"Combined",
         "unknown format name 'Combined' (combined, common, vhost_combined or combinedio, or a format string with "
         "fields such as %h or $remote_addr)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::string problem;
        // Each malformed format must fail to compile and set problem to exactly the expected text.
        EXPECT_FALSE(LogFormat::Compile(c.format, &problem));
        EXPECT_EQ(problem, c.problem);
    }
}

}  // namespace
}  // namespace corvantis
