// The parser over real access logs collected from other projects' test data.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RecordFields.h"
#include "TestFiles.h"
#include "ScopedTimeZone.h"
#include "convert/LogLineParser.h"

namespace corvantis {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = CORVANTIS_FIXTURES_DIR;

// Lines without their line ends ("\n" or "\r\n"), as the conversion's reader gives them.
std::vector<std::string> ReadLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

class ParserFixturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        CORVANTIS_NEED_FIXTURES(fs::is_directory(kFixtures), "fixtures folder absent: " << kFixtures);
    }
};

TEST_F(ParserFixturesTest, EveryLineOfEveryUncompressedFixtureParses) {
    const test::ScopedTimeZone zone("UTC0");
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(kFixtures)) {
        if (entry.path().extension() != ".log") continue;
        ++files;
        const auto lines = ReadLines(entry.path());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(entry.path().filename().string() + ":" + std::to_string(i + 1));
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
        std::size_t accepted;
    };
    const Row rows[] = {
        {"apachelogs-vhost_combined.log", 7, 0},  // every line starts with a virtual host
        {"dissect-target-apache-access.log", 6, 4},
        {"lnav-logfile_bad_access_log.0.log", 3, 2},
        {"request-log-analyzer-apache_common.log", 10, 10},
        {"lnav-logfile_shop_access_log.0.log", 1000, 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const auto lines = ReadLines(kFixtures / row.file);
        ASSERT_EQ(lines.size(), row.lines);
        std::size_t accepted = 0;
        CAccessLogRecord record;
        for (const auto& line : lines) accepted += ParseLogLine(line, record, false) ? 1u : 0u;
        EXPECT_EQ(accepted, row.accepted);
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
