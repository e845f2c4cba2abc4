// Which named format a source's first lines are written in.

#include "convert/LogFormatDetection.h"

#include <gtest/gtest.h>

#include <string>

namespace corvantis {
namespace {

const std::string kStamp = "[11/Dec/2023:10:00:00 +0000]";
const std::string kCombined = "10.0.0.1 - - " + kStamp + R"( "GET / HTTP/1.1" 200 5 "-" "A")" + "\n";
const std::string kCommon = "10.0.0.1 - - " + kStamp + R"( "GET / HTTP/1.1" 200 5)" + "\n";
// Same as kCombined but with an empty user field, so two blanks come before the time stamp.
const std::string kNginx = "10.0.0.1 -  " + kStamp + R"( "GET / HTTP/1.1" 200 5 "-" "A")" + "\n";
// A virtual host and port come before the client, the vhost_combined layout.
const std::string kVhost = "www.example.org:80 10.0.0.1 - - " + kStamp + R"( "GET / HTTP/1.1" 200 5 "-" "A")" + "\n";
// Two numbers follow the agent, the combinedio layout.
const std::string kCombinedIo = "10.0.0.1 - - " + kStamp + R"( "GET / HTTP/1.1" 200 5 "-" "A" 310 720)" + "\n";

std::string Times(const std::string& line, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += line;
    return text;
}

TEST(DetectLogFormatTest, TakesTheFormatThatReadsMostCombinedOnATie) {
    struct Case {
        const char* name;
        std::string sample;
        bool complete;
        const char* format;
        // lines counts the lines looked at and read counts those the chosen format accepted; for
        // example, two combined lines then three vhost lines give vhost_combined with read 3.
        std::size_t lines;
        std::size_t read;
    };
    const Case cases[] = {
        {"nothing to look at", "", true, "combined", 0, 0},
        {"no access-log line", "junk\nmore junk\n", true, "combined", 2, 0},
        {"combined", Times(kCombined, 5), true, "combined", 5, 5},
        {"nginx with empty users is combined", Times(kNginx, 5), true, "combined", 5, 5},
        {"common lines: combined reads them alike and wins the tie", Times(kCommon, 5), true, "combined", 5, 5},
        {"combinedio lines: a tie too", Times(kCombinedIo, 5), true, "combined", 5, 5},
        {"vhost_combined, which combined would read as such", Times(kVhost, 5) + "Bad line\n", true, "vhost_combined",
         6, 5},
        {"more vhost_combined lines than combined", Times(kCombined, 2) + Times(kVhost, 3), true, "vhost_combined", 5,
         3},
        {"more combined lines than vhost_combined", Times(kCombined, 3) + Times(kVhost, 2), true, "combined", 5, 3},
        {"lines ended by CR LF", kVhost.substr(0, kVhost.size() - 1) + "\r\n", true, "vhost_combined", 1, 1},
        {"a last line without its end, and more to come, is left out", kCombined + kVhost + kVhost.substr(0, 50), false,
         "combined", 2, 1},
        {"a last line without its end that ends the source counts", kVhost + kVhost.substr(0, kVhost.size() - 1), true,
         "vhost_combined", 2, 2},
        {"only the first lines count", Times(kCombined, kDetectionLines) + Times(kVhost, 2 * kDetectionLines), true,
         "combined", kDetectionLines, kDetectionLines},
    };
    // detected.index is used below to look up kNamedLogFormats, so the compiled list must have
    // exactly one entry per named format, in the same order.
    const std::vector<LogFormat> named = CompileNamedLogFormats();
    ASSERT_EQ(named.size(), kNamedLogFormatCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DetectedLogFormat detected = DetectLogFormat(c.sample, c.complete, named);
        EXPECT_EQ(kNamedLogFormats[detected.index].name, c.format);
        EXPECT_EQ(detected.lines, c.lines);
        EXPECT_EQ(detected.read, c.read);
    }
}

}  // namespace
}  // namespace corvantis
