// The parser over real access logs collected from other projects' test data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RecordFields.h"
#include "TestFiles.h"
#include "ScopedTimeZone.h"
#include "convert/CombinedLineReader.h"
#include "convert/LogFormat.h"
#include "convert/LogFormatDetection.h"
#include "convert/LogLineParser.h"
#include "convert/SourceReader.h"

namespace corvantis {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = CORVANTIS_FIXTURES_DIR;

// Lines without their line ends, as the conversion's reader gives them
// (compressed fixtures decompressed).
std::vector<std::string> ReadLines(const fs::path& path) {
    SourceReader reader(path.string());
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.ReadLine(line)) lines.emplace_back(line);
    return lines;
}

// Every fixture log, compressed or not, by name.
std::vector<fs::path> FixtureLogs() {
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(kFixtures)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".log") || name.ends_with(".log.gz")) logs.push_back(entry.path());
    }
    std::sort(logs.begin(), logs.end());
    return logs;
}

std::string FieldsText(const CAccessLogRecord& r) {
    return r.m_strHost + "|" + r.m_strUser + "|" + r.m_strDate + "|" + r.m_strCmd + "|" + r.m_strRequest + "|" +
           r.m_strHttpVer + "|" + std::to_string(r.m_nHttpCode) + "|" + std::to_string(r.m_nBytes) + "|" +
           r.m_strReferrer + "|" + r.m_strAgent;
}

class ParserFixturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        CORVANTIS_NEED_FIXTURES(fs::is_directory(kFixtures), "fixtures folder absent: " << kFixtures);
    }
};

TEST_F(ParserFixturesTest, EveryLineOfEveryFixtureParses) {
    const test::ScopedTimeZone zone("UTC0");
    std::size_t files = 0;
    for (const fs::path& path : FixtureLogs()) {
        ++files;
        const auto lines = ReadLines(path);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(path.filename().string() + ":" + std::to_string(i + 1));
            CAccessLogRecord asLogged;
            CAccessLogRecord local;
            const bool accepted = ParseLogLine(lines[i], asLogged, false);
            // Acceptance depends on the head alone, not on the time-stamp option.
            ASSERT_EQ(ParseLogLine(lines[i], local, true), accepted);
            if (!accepted) continue;
            EXPECT_FALSE(asLogged.m_strHost.empty());
            EXPECT_EQ(local.m_strHost, asLogged.m_strHost);
            EXPECT_EQ(local.m_strRequest, asLogged.m_strRequest);
            EXPECT_EQ(local.m_strAgent, asLogged.m_strAgent);
            EXPECT_EQ(local.m_nBytes, asLogged.m_nBytes);
            // Every fixture time stamp is well formed, so each one converts.
            EXPECT_EQ(local.m_strDate.size(), 26u) << local.m_strDate;
            EXPECT_TRUE(local.m_strDate.ends_with(" -0000")) << local.m_strDate;
        }
    }
    EXPECT_GT(files, 0u);
}

TEST_F(ParserFixturesTest, AcceptedLinesPerFile) {
    struct Row {
        const char* file;
        std::size_t lines;
        std::size_t accepted;  // by the parser
        std::size_t read;      // by the reader conversions use, in the format detected
        const char* format;
    };
    const Row rows[] = {
        // Every line but one starts with a virtual host.
        {"apachelogs-vhost_combined.log", 7, 0, 6, "vhost_combined"},
        // Combined, vhost_combined and common lines, one proxy line (refused).
        {"dissect-target-apache-access.log", 6, 4, 5, "combined"},
        {"lnav-logfile_bad_access_log.0.log", 3, 2, 2, "combined"},
        // vhost_combined with a logname and a field after the agent.
        {"lnav-logfile_regexp_access_log.0.log", 2, 0, 2, "vhost_combined"},
        // Combined lines and four of vhost_combined, which the combined reader reads as such.
        {"plaso-apache_access.log", 15, 11, 15, "combined"},
        {"request-log-analyzer-apache_common.log", 10, 10, 10, "combined"},
        {"lnav-logfile_shop_access_log.0.log", 1000, 1000, 1000, "combined"},
        {"elastic-examples-apache_logs.log.gz", 10000, 10000, 10000, "combined"},
    };
    const std::vector<LogFormat> named = CompileNamedLogFormats();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const fs::path path = kFixtures / row.file;
        const auto lines = ReadLines(path);
        ASSERT_EQ(lines.size(), row.lines);
        SourceReader reader(path.string());
        bool complete = false;
        const std::string_view sample = reader.PeekHead(kDetectionLines, kDetectionBytes, complete);
        const LogFormat& format = named[DetectLogFormat(sample, complete, named).index];
        EXPECT_EQ(format.Name(), row.format);
        std::size_t accepted = 0;
        std::size_t read = 0;
        CAccessLogRecord record;
        for (const auto& line : lines) {
            accepted += ParseLogLine(line, record, false) ? 1u : 0u;
            read += format.Read(line, record, false) == LineRejection::Accepted ? 1u : 0u;
        }
        EXPECT_EQ(accepted, row.accepted);
        EXPECT_EQ(read, row.read);
    }
}

// The contract: wherever the parser accepts a line, the reader conversions
// use gives the very same record.
TEST_F(ParserFixturesTest, TheReaderGivesTheParsersRecordWhereverItAccepts) {
    const test::ScopedTimeZone zone("UTC0");
    std::size_t compared = 0;
    for (const fs::path& path : FixtureLogs()) {
        const auto lines = ReadLines(path);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(path.filename().string() + ":" + std::to_string(i + 1));
            for (const bool localTime : {false, true}) {
                CAccessLogRecord parsed;
                if (!ParseLogLine(lines[i], parsed, localTime)) continue;
                CAccessLogRecord read;
                ASSERT_EQ(ReadCombinedLine(lines[i], read, localTime), LineRejection::Accepted);
                EXPECT_EQ(FieldsText(read), FieldsText(parsed));
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 40000u);
}

// The combined format string against the combined reader: the same record
// wherever both read a line. The format string is strict where the reader
// is lenient; the lines only the reader takes, per file, and why.
TEST_F(ParserFixturesTest, TheCombinedFormatStringAgreesWithTheCombinedReader) {
    const std::map<std::string, std::size_t> onlyTheReader = {
        {"apachelogs-vhost_combined.log", 6},         // vhost_combined lines
        {"lnav-logfile_regexp_access_log.0.log", 2},  // vhost_combined lines
        // 4 vhost_combined lines, 4 common ones (2 with unescaped quotes in
        // the request), 1 agent without its closing quote.
        {"plaso-apache_access.log", 9},
        // A vhost_combined line, a common one, a bracketed field before the request.
        {"dissect-target-apache-access.log", 3},
        {"request-log-analyzer-apache_common.log", 10},  // common lines
        {"elastic-examples-apache_logs.log.gz", 1},      // an agent without its closing quote
    };
    const auto formatString = LogFormat::Compile(kNamedLogFormats[kCombinedLogFormat].formatString);
    ASSERT_TRUE(formatString);
    for (const fs::path& path : FixtureLogs()) {
        const std::string file = path.filename().string();
        const auto lines = ReadLines(path);
        std::size_t onlyReader = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(file + ":" + std::to_string(i + 1));
            CAccessLogRecord byReader, byString;
            const bool read = ReadCombinedLine(lines[i], byReader, false) == LineRejection::Accepted;
            const bool matched = formatString->Read(lines[i], byString, false) == LineRejection::Accepted;
            EXPECT_TRUE(read || !matched) << "only the format string reads: " << lines[i];
            if (read && matched) {
                EXPECT_EQ(FieldsText(byString), FieldsText(byReader));
            }
            onlyReader += read && !matched ? 1u : 0u;
        }
        const auto expected = onlyTheReader.find(file);
        EXPECT_EQ(onlyReader, expected == onlyTheReader.end() ? 0u : expected->second) << file;
    }
}

TEST_F(ParserFixturesTest, SpotChecks) {
    struct Row {
        const char* file;
        std::size_t line;  // 1-based
        test::Fields fields;
    };
    const Row rows[] = {
        {"dissect-target-apache-access.log",
         1,
         {"1.2.3.4", "", "19/Dec/2022:17:06:19 +0100", "GET", "/", "HTTP/1.1", 200, 3460, "Sample referer",
          "Mozilla/5.0 (Windows NT 10.0; Win64; x64); AppleWebKit/537.36 (KHTML, like Gecko) Chrome/108.0.0.0 "
          "Safari/537.36"}},
        // Common log format: no referrer, no agent.
        {"dissect-target-apache-access.log",
         3,
         {"4.3.2.1", "", "19/Dec/2022:17:25:48 +0100", "GET", "/", "HTTP/1.1", 200, 312, "", ""}},
        // A request line without protocol, a size of "-".
        {"dissect-target-apache-access.log",
         4,
         {"2001:0db8:85a3:0000:0000:8a2e:0370:7334", "", "20/Dec/2022:15:18:01 +0100", "", "", "", 200, 0, "",
          "curl/7.81.0"}},
        // A bracketed field after the time stamp and a quoted timing after the agent.
        {"dissect-target-apache-access.log",
         6,
         {"127.0.0.1", "", "11/Aug/2023:08:30:00 +0000", "GET", "/", "HTTP/1.1", 200, 18705, "", "curl/7.78.0"}},
        {"dissect-target-nginx-access.log",
         1,
         {"1.2.3.4", "admin", "01/Dec/2022:00:03:57 +0000", "GET", "/", "HTTP/1.1", 200, 123, "", "Hello World"}},
        {"lnav-logfile_access_log.1.log",
         1,
         {"10.112.81.15", "", "15/Feb/2013:06:00:31 +0000", "", "", "", 400, 0, "", "-"}},
        {"request-log-analyzer-apache_common.log",
         1,
         {"1.56.136.157", "", "08/Sep/2009:07:54:07 -0400", "GET", "/form_configurations/show.flashxml", "HTTP/1.1",
          304, 0, "", ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + ":" + std::to_string(row.line));
        const auto lines = ReadLines(kFixtures / row.file);
        ASSERT_GE(lines.size(), row.line);
        CAccessLogRecord record;
        ASSERT_TRUE(ParseLogLine(lines[row.line - 1], record, false));
        test::ExpectFields(record, row.fields);
    }
}

}  // namespace
}  // namespace corvantis
