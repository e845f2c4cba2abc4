/*
 * Runs ConvertLog on logs written into a fresh folder and checks what it saves. It compares the
 * document on disk with the one left in the cursor, checks the summary's line, visitor and
 * per-reason counts, and checks the calls a recording observer received. The fixture turns lines
 * into access.log and fills ConversionOptions from its fields: format, time range, robot
 * exclusion, local time and cancel flag. A test changes those fields first, then calls Convert,
 * ConvertFile or ConvertFiles. The start time is fixed in UTC so that the created attribute is the
 * same on every run. test::Outline condenses a document to its totals and one entry per visitor,
 * so each expectation fits on one line.
 */
#include "convert/ConversionRun.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "Compress.h"
#include "LogLines.h"
#include "TestFiles.h"
#include "convert/LogLineParser.h"
#include "convert/TimeRange.h"
#include "convert/SourceReader.h"
#include "base/Error.h"

namespace corvantis {
namespace {

using test::CombinedLine;
using test::TempDir;

// Keeps every observer call so a test can compare them afterwards. It can also raise the cancel
// flag partway through a run.
class RecordingObserver : public ConversionObserver {
public:
    void OnStart(std::uint64_t length) override { starts.push_back(length); }
    void OnSourceFiles(std::uint64_t total) override { fileBytes = total; }
    void OnProgress(std::uint64_t bytesRead, std::uint64_t consumed) override {
        positions.push_back(bytesRead);
        lastConsumed = consumed;
        // When cancelAfter is nonzero, the flag is raised on that numbered progress call, counted
        // from 1. `cancel` must then point at the fixture's flag. Zero never cancels.
        if (cancelAfter && positions.size() == cancelAfter) cancel->store(true);
    }
    void OnTotals(const std::string& v, const std::string& p, const std::string& kb) override {
        totals.push_back(v + "/" + p + "/" + kb);
    }
    void OnRejectedLine(const RejectedLine& line) override {
        // Each rejected line is recorded as "file:line: reason: text". Only the file name is kept,
        // so expectations do not depend on the temporary folder's path.
        rejected.push_back(std::filesystem::path(line.source).filename().string() + ":" +
                           std::to_string(line.lineNumber) + ": " + std::string(LineRejectionText(line.reason)) + ": " +
                           std::string(line.text));
    }

    std::vector<std::uint64_t> starts;
    std::uint64_t fileBytes = 0;
    std::vector<std::uint64_t> positions;
    std::vector<std::string> totals;
    std::vector<std::string> rejected;
    std::uint64_t lastConsumed = 0;
    std::size_t cancelAfter = 0;
    std::atomic<bool>* cancel = nullptr;
};

// Runs a conversion of `lines` (joined by `end`) in a fresh folder.
class ConversionRunTest : public ::testing::Test {
protected:
    // Every line, the last included, is followed by `end`. An empty list therefore gives an empty
    // source file.
    ConversionSummary Convert(const std::vector<std::string>& lines, const std::string& end = "\n") {
        std::string text;
        for (const auto& line : lines) text += line + end;
        test::WriteFile(source, text);
        return ConvertFile(source);
    }
    ConversionSummary ConvertFile(const std::string& path) { return ConvertFiles({path}); }
    ConversionSummary ConvertFiles(const std::vector<std::string>& paths) {
        ConversionOptions options;
        options.sourcePaths = paths;
        options.outputPath = output;
        // The options hold pointers to the fixture's atomics. A test sets localTime or cancel
        // before calling, and the run reads them while it goes.
        options.localTime = &localTime;
        options.cancel = &cancel;
        options.startTime = 1112277960;  // 03/31/2005 14:06:00 UTC
        options.startTimeUtc = true;
        options.logFormat = logFormat;
        options.timeRange = timeRange;
        options.excludeRobots = excludeRobots;
        options.agentPatternsPath = agentPatterns;
        // The same cursor is passed to every call, so after each call it holds the latest
        // document.
        return ConvertLog(cursor, options, observer);
    }
    // ErrorOf also overwrites the fixture's `source` and `output` fields, which later calls then
    // use. A run that throws nothing gives "no error". A thrown Error must carry the Io code.
    std::string ErrorOf(const std::string& from, const std::string& to) {
        source = from;
        output = to;
        try {
            ConvertFile(from);
        } catch (const Error& e) {
            EXPECT_EQ(e.Code(), ErrorCode::Io);
            return e.what();
        }
        return "no error";
    }
    // A fresh cursor loads the saved file, so the outline reflects the disk and not the document
    // in memory.
    std::string SavedOutline() {
        CXmlCursor reader;
        EXPECT_TRUE(reader.LoadFromFile(output)) << reader.GetLastError();
        return test::Outline(reader);
    }

    TempDir dir;
    std::string source = dir.File("access.log");
    std::string output = dir.File("out.xml");
    std::atomic<bool> localTime{false};
    std::atomic<bool> cancel{false};
    CXmlCursor cursor;
    RecordingObserver observer;
    std::optional<LogFormat> logFormat;  // unset: detected
    TimeRange timeRange;
    bool excludeRobots = false;
    // The pattern file is only written by tests that exclude robots. Until then the path names
    // nothing.
    std::string agentPatterns = dir.File("regexes.yaml");
};

TEST_F(ConversionRunTest, MergesLinesIntoVisitorsAndVisits) {
    const std::string rejected = "no closing bracket here";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string outline;
    };
    // A visit of a host ends when another host's line comes between. In "A A B A", A has two
    // visits and three pages.
    const Case cases[] = {
        {"empty source", {}, "totals 0/0/0"},
        {"all lines rejected", {rejected, "", "   ]"}, "totals 0/0/0"},
        {"A A: one visit", {CombinedLine("A", 10, 1), CombinedLine("A", 20, 2)}, "totals 1/2/0; A v=1 p=2 b=30 [01]"},
        {"A A B A",
         {CombinedLine("A", 1, 1), CombinedLine("A", 2, 2), CombinedLine("B", 4, 3), CombinedLine("A", 8, 4)},
         "totals 3/4/0; A v=2 p=3 b=11 [01,04]; B v=1 p=1 b=4 [03]"},
        {"rejected line between two lines of A is one visit",
         {CombinedLine("A", 1, 1), rejected, CombinedLine("A", 2, 2)},
         "totals 1/2/0; A v=1 p=2 b=3 [01]"},
        {"hosts differing in case are different visitors",
         {CombinedLine("host", 1, 1), CombinedLine("HOST", 1, 2)},
         "totals 2/2/0; host v=1 p=1 b=1 [01]; HOST v=1 p=1 b=1 [02]"},
        {"1023 1024 3000 bytes add 0 1 2 KB",
         {CombinedLine("A", 1023, 1), CombinedLine("A", 1024, 2), CombinedLine("A", 3000, 3)},
         "totals 1/3/3; A v=1 p=3 b=5047 [01]"},
        {"negative size adds its absolute KB", {CombinedLine("A", -2048, 1)}, "totals 1/1/2; A v=1 p=1 b=-2048 [01]"},
        {"byte sums pass 32 bits",
         {CombinedLine("A", 2000000000, 1), CombinedLine("A", 2000000000, 2), CombinedLine("B", 2000000000, 3)},
         "totals 2/3/5859375; A v=1 p=2 b=4000000000 [01]; B v=1 p=1 b=2000000000 [03]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Convert(c.lines);
        EXPECT_EQ(SavedOutline(), c.outline);
        EXPECT_EQ(test::Outline(cursor), c.outline);  // the document in memory is what was saved
    }
}

TEST_F(ConversionRunTest, SummaryCountsLines) {
    // "junk" is skipped. 2048 bytes gives 2 KB, while 10 and 1 bytes give 0. A, B, A makes three
    // visits.
    ConversionSummary summary =
        Convert({CombinedLine("A", 10, 1), "junk", CombinedLine("B", 2048, 2), CombinedLine("A", 1, 3)});
    EXPECT_EQ(summary.linesRead, 4u);
    EXPECT_EQ(summary.linesMerged, 3u);
    EXPECT_EQ(summary.linesSkipped, 1u);
    EXPECT_EQ(summary.visitors, 2u);
    EXPECT_EQ(summary.totalVisits, 3);
    EXPECT_EQ(summary.totalPages, 3);
    EXPECT_EQ(summary.totalKB, 2);
    EXPECT_FALSE(summary.cancelled);
}

TEST_F(ConversionRunTest, SummaryCountsSkippedLinesByReasonAndReportsEach) {
    // "a b ]" has a bracket but too few fields before it. "h - u [ ] x" has the fields but an
    // empty time stamp.
    ConversionSummary summary = Convert({"junk", CombinedLine("A", 1, 1), "", "a b ]", "h - u [ ] x", "more junk"});
    EXPECT_EQ(summary.linesSkipped, 5u);
    // skippedBy is indexed by the LineRejection value cast to int.
    EXPECT_EQ(summary.skippedBy[static_cast<int>(LineRejection::NoClosingBracket)], 2u);
    EXPECT_EQ(summary.skippedBy[static_cast<int>(LineRejection::EmptyLine)], 1u);
    EXPECT_EQ(summary.skippedBy[static_cast<int>(LineRejection::TooFewFields)], 1u);
    EXPECT_EQ(summary.skippedBy[static_cast<int>(LineRejection::NoTimeStamp)], 1u);
    EXPECT_EQ(summary.skippedBy[static_cast<int>(LineRejection::Accepted)], 0u);
    const std::vector<std::string> expected = {
        "access.log:1: no closing bracket: junk",
        "access.log:3: empty line: ",
        "access.log:4: too few fields before the time stamp: a b ]",
        "access.log:5: no time stamp: h - u [ ] x",
        "access.log:6: no closing bracket: more junk",
    };
    EXPECT_EQ(observer.rejected, expected);
}

// Several sources are one log: the same document as their concatenation, a
// visit going on from one file into the next, counts and line numbers per file.
TEST_F(ConversionRunTest, SeveralSourcesAreReadAsTheirConcatenation) {
    // Source b has no final line end, and c starts with an empty line and ends in CRLF. The whole
    // file inserts the one "\n" that b lacks, so that its seven lines match the parts' 3 + 2 + 2.
    const std::string a = CombinedLine("A", 1, 1) + "\njunk\n" + CombinedLine("B", 2, 2) + "\n";
    const std::string b = CombinedLine("A", 4, 3) + "\n" + CombinedLine("B", 8, 50);  // no final line end
    const std::string c = "\n" + CombinedLine("B", 16, 4) + "\r\n";                   // B's visit goes on
    test::WriteFile(dir.File("a.log"), a);
    test::WriteFile(dir.File("b.log.gz"), test::Gzip(b));
    test::WriteFile(dir.File("c.log"), c);
    test::WriteFile(source, a + b + "\n" + c);
    ConvertFile(source);
    const std::string whole = test::ReadFile(output);

    const ConversionSummary summary = ConvertFiles({dir.File("a.log"), dir.File("b.log.gz"), dir.File("c.log")});
    // The three parts must save the very bytes of the single concatenated file.
    EXPECT_EQ(test::ReadFile(output), whole);
    EXPECT_EQ(SavedOutline(), "totals 4/5/0; A v=2 p=2 b=5 [01,03]; B v=2 p=3 b=26 [02,50]");
    EXPECT_EQ(summary.linesRead, 7u);
    ASSERT_EQ(summary.sources.size(), 3u);
    EXPECT_EQ(summary.sources[0].linesRead, 3u);
    EXPECT_EQ(summary.sources[0].linesSkipped, 1u);
    EXPECT_EQ(summary.sources[1].linesRead, 2u);
    EXPECT_EQ(summary.sources[1].linesMerged, 2u);
    EXPECT_EQ(summary.sources[2].linesRead, 2u);
    EXPECT_EQ(summary.sources[2].skippedBy[static_cast<int>(LineRejection::EmptyLine)], 1u);
    const std::vector<std::string> rejected = {
        "access.log:2: no closing bracket: junk", "access.log:6: empty line: ",  // the whole
        "a.log:2: no closing bracket: junk", "c.log:1: empty line: ",            // the parts
    };
    EXPECT_EQ(observer.rejected, rejected);
}

// The line of a vhost_combined log for CombinedLine(host, ...).
std::string VhostLine(std::string_view host, std::int64_t bytes, int second) {
    // The vhost field comes before the host, so a combined reading of this line takes it for the
    // host.
    return "www.example.org:443 " + CombinedLine(host, bytes, second);
}

// Each source is read in the format its first lines are written in; the
// summary says which, and counts the skipped lines another would have read.
TEST_F(ConversionRunTest, EachSourceIsReadInTheFormatOfItsFirstLines) {
    // vhost.log's first lines are vhost_combined, so its fourth line, a combined one, is rejected.
    test::WriteFile(dir.File("vhost.log"),
                    VhostLine("A", 1, 1) + "\nBad line\n" + VhostLine("B", 2, 2) + "\n" + CombinedLine("C", 4, 3));
    test::WriteFile(dir.File("combined.log.gz"), test::Gzip(CombinedLine("A", 8, 4) + "\n"));
    const ConversionSummary summary = ConvertFiles({dir.File("vhost.log"), dir.File("combined.log.gz")});
    EXPECT_EQ(SavedOutline(), "totals 3/3/0; A v=2 p=2 b=9 [01,04]; B v=1 p=1 b=2 [02]");
    ASSERT_EQ(summary.sources.size(), 2u);
    EXPECT_EQ(summary.sources[0].format, "vhost_combined");
    EXPECT_EQ(summary.sources[1].format, "combined");
    // The overall format is empty because the two sources were read in different formats.
    EXPECT_EQ(summary.format, "");  // not one format for all
    // The combined line in the vhost_combined log, skipped, would have been read as combined.
    EXPECT_EQ(summary.sources[0].skippedFitting[kCombinedLogFormat], 1u);
    EXPECT_EQ(summary.skippedFitting[kCombinedLogFormat], 1u);
    const std::vector<std::string> rejected = {
        "vhost.log:2: does not fit the log format: Bad line",
        "vhost.log:4: does not fit the log format: " + CombinedLine("C", 4, 3),
    };
    EXPECT_EQ(observer.rejected, rejected);

    ConvertFiles({dir.File("vhost.log")});
    EXPECT_EQ(SavedOutline(), "totals 2/2/0; A v=1 p=1 b=1 [01]; B v=1 p=1 b=2 [02]");
    // The same gzip source twice gives A's two lines with no other host between them. They form
    // one visit of two pages.
    ConvertFiles({dir.File("combined.log.gz"), dir.File("combined.log.gz")});
    EXPECT_EQ(SavedOutline(), "totals 1/2/0; A v=1 p=2 b=16 [04]");
}

// A format given is used for every source, whatever their lines; a line it
// refuses is counted for the named formats that would have read it.
TEST_F(ConversionRunTest, AGivenFormatReadsEverySource) {
    const std::vector<std::string> lines = {CombinedLine("A", 1, 1), VhostLine("B", 2, 2), "junk"};
    logFormat = LogFormat::Compile("vhost_combined");
    ConversionSummary summary = Convert(lines);
    EXPECT_EQ(SavedOutline(), "totals 1/1/0; B v=1 p=1 b=2 [02]");
    EXPECT_EQ(summary.format, "vhost_combined");
    EXPECT_EQ(summary.sources[0].format, "vhost_combined");
    EXPECT_EQ(summary.skippedFitting[kCombinedLogFormat], 1u);
    // skippedFitting is indexed by format. Per the comments here, 1 is common and 2 is
    // vhost_combined.
    EXPECT_EQ(summary.skippedFitting[1], 1u);  // common reads the combined line too
    EXPECT_EQ(summary.skippedFitting[2], 0u);  // vhost_combined is the format used

    logFormat = LogFormat::Compile(R"(%h %l %u %t "%r" %>s %b)");
    summary = Convert(lines);
    EXPECT_EQ(SavedOutline(), "totals 1/1/0; A v=1 p=1 b=1 [01]");
    // A format given as a pattern is reported in single quotes.
    EXPECT_EQ(summary.format, R"('%h %l %u %t "%r" %>s %b')");
    EXPECT_EQ(summary.skippedFitting[kCombinedLogFormat], 1u);  // the vhost_combined line
    EXPECT_EQ(summary.skippedFitting[2], 1u);

    logFormat = LogFormat();  // combined, which reads vhost_combined lines as such
    summary = Convert(lines);
    EXPECT_EQ(SavedOutline(), "totals 2/2/0; A v=1 p=1 b=1 [01]; B v=1 p=1 b=2 [02]");
    EXPECT_EQ(summary.format, "combined");
}

// The look at a source's first lines is taken from the lines themselves: a
// pipe loses none of them, however many the look takes.
TEST_F(ConversionRunTest, DetectionLosesNoLineOfAPipe) {
    // 1500 lines, enough that reading through a pipe cannot hold them all before detection. The
    // output from a regular file serves as the reference.
    std::string text;
    for (int i = 0; i < 1500; ++i) text += VhostLine("H" + std::to_string(i % 7), i, i) + "\n";
    test::WriteFile(source, text);
    ConvertFile(source);
    const std::string fromFile = test::ReadFile(output);

    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        // This open blocks until ConvertFile opens the pipe for reading. The thread is joined only
        // after the conversion has read to the end.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        // In small pieces, as a slow pipe gives them.
        for (std::size_t at = 0; at < text.size(); at += 4000) {
            if (::write(fd, text.data() + at, std::min<std::size_t>(4000, text.size() - at)) < 0) break;
        }
        ::close(fd);
    });
    const ConversionSummary summary = ConvertFile(fifo);
    writer.join();
    EXPECT_EQ(summary.linesMerged, 1500u);
    EXPECT_EQ(summary.format, "vhost_combined");
    EXPECT_EQ(test::ReadFile(output), fromFile);
}

// Every path is checked before any is read. OnStart never being called and the output staying
// "previous" show the run stopped early.
TEST_F(ConversionRunTest, SeveralSourcesAreCheckedBeforeAnyIsRead) {
    test::WriteFile(dir.File("a.log"), CombinedLine("A", 1, 1) + "\n");
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::string message;
    };
    const Case cases[] = {
        {"missing second",
         {dir.File("a.log"), dir.File("gone.log")},
         dir.File("gone.log") + ": No such file or directory"},
        {"folder third",
         {dir.File("a.log"), dir.File("a.log"), dir.Path().string()},
         dir.Path().string() + ": Is a directory"},
        {"output among them", {dir.File("a.log"), output}, output + ": output is the source file itself"},
    };
    test::WriteFile(output, "previous");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ConvertFiles(c.paths);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // The observer is not reset between cases, so `starts` must stay empty across all of them.
        EXPECT_TRUE(observer.starts.empty());
        EXPECT_EQ(test::ReadFile(output), "previous");
    }
    // Standard input cannot be read twice, and an empty source list is refused.
    EXPECT_THROW(ConvertFiles({"-", "-"}), Error);
    EXPECT_THROW(ConvertFiles({}), Error);
}

TEST_F(ConversionRunTest, CrLfAndLfGiveTheSameDocument) {
    const std::vector<std::string> lines = {CombinedLine("A", 1, 1), CombinedLine("B", 2, 2), "junk",
                                            CombinedLine("A", 3, 3)};
    Convert(lines, "\n");
    const std::string withLf = test::ReadFile(output);
    Convert(lines, "\r\n");
    EXPECT_EQ(test::ReadFile(output), withLf);
}

TEST_F(ConversionRunTest, WritesTheCreationTime) {
    Convert({});
    cursor.ResetToDocument();
    ASSERT_TRUE(cursor.FindElement("dataroot"));
    // The created attribute is options.startTime written in UTC, because startTimeUtc is set.
    EXPECT_EQ(cursor.GetAttributeText("created"), "03/31/2005 14:06:00");
    EXPECT_EQ(cursor.GetAttributeText("vendor"), "Brelmot LLC.");
}

// Sets TZ for the lifetime of the object and calls tzset so that local time conversions see the
// change. The destructor puts the previous value back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        // No saved value counts as TZ having been unset, so it is unset again.
        if (m_old.empty()) {
            ::unsetenv("TZ");
        } else {
            ::setenv("TZ", m_old.c_str(), 1);
        }
        ::tzset();
    }

private:
    std::string m_old;
};

TEST_F(ConversionRunTest, LocalTimeMovesEveryDateToTheComputersZone) {
    TimeZone zone("EET-2EEST");  // standard offset +0200, daylight saving ignored
    localTime = true;
    Convert({CombinedLine("A", 1, 9), CombinedLine("B", 1, 11)});
    cursor.ResetToDocument();
    cursor.FindElement("dataroot");
    cursor.EnterElement();
    std::vector<std::string> dates;
    while (cursor.FindElement("visitor")) {
        cursor.EnterElement();
        cursor.FindElement("visits");
        cursor.EnterElement();
        cursor.FindElement("visit");
        dates.push_back(cursor.GetAttributeText("date"));
        cursor.LeaveElement();
        cursor.LeaveElement();
    }
    // Both dates come out at +0200. For example, 13:05:09 +0200 is 11:05:09 UTC.
    EXPECT_EQ(dates, (std::vector<std::string>{"31/Mar/2005:13:05:09 +0200", "31/Mar/2005:13:05:11 +0200"}));
    // With the zone two hours ahead of UTC, the created time 14:06 UTC is written as 16:06.
    EXPECT_EQ(FormatCreatedTime(1112277960), "03/31/2005 16:06:00");
}

// A line at `time` ("31/Mar/2005:14:05:09 +0300") from `host` with `agent`.
std::string LineAt(std::string_view host, std::string_view time, std::string_view agent = "Mozilla/4.0") {
    return std::string(host) + " - - [" + std::string(time) + "] \"GET / HTTP/1.1\" 200 1 \"-\" \"" +
           std::string(agent) + "\"";
}

TEST_F(ConversionRunTest, ATimeRangeKeepsItsEndsAndSkipsTheRestWithTheirReasons) {
    // since is 14:00 +03:00, which is 11:00 UTC. until is 12:00 UTC. Both bounds are inclusive, as
    // the lines at exactly 11:00 and 12:00 UTC are kept.
    timeRange.since = ParseTimeBound("2005-03-31T14:00:00+03:00", BoundSide::First);
    timeRange.until = ParseTimeBound("2005-03-31T12:00:00Z", BoundSide::Last);
    const ConversionSummary summary = Convert({
        LineAt("A", "31/Mar/2005:13:59:59 +0300"),  // a second early
        LineAt("A", "31/Mar/2005:14:00:00 +0300"),  // the first second
        LineAt("B", "31/Mar/2005:05:00:00 -0600"),  // 11:00 UTC, on the other side of UTC
        LineAt("C", "31/Mar/2005:12:00:00 +0000"),  // the last second
        LineAt("C", "31/Mar/2005:12:00:01 +0000"),  // a second late
        LineAt("D", "31/Mar/2005:12:00:00"),        // no zone: the time does not read
        LineAt("D", "31/Mar/2005:25:00:00 +0000"),
    });
    EXPECT_EQ(SavedOutline(), "totals 3/3/0; A v=1 p=1 b=1 [00]; B v=1 p=1 b=1 [00]; C v=1 p=1 b=1 [00]");
    EXPECT_EQ(summary.linesMerged, 3u);
    EXPECT_EQ(summary.skippedBy[static_cast<int>(LineRejection::OutsideTimeRange)], 2u);
    EXPECT_EQ(summary.skippedBy[static_cast<int>(LineRejection::UnreadableTime)], 2u);
    ASSERT_EQ(observer.rejected.size(), 4u);
    EXPECT_EQ(observer.rejected[0].substr(0, 40), "access.log:1: outside the time range: A ");
    EXPECT_EQ(observer.rejected[2].substr(0, 41), "access.log:6: time stamp not readable: D ");
}

TEST_F(ConversionRunTest, ARangeThatKeepsNothingWritesTheEmptyLog) {
    // Nothing reaches 2006, so every line is out of range. The empty log is saved anyway.
    timeRange.since = ParseTimeBound("2006-01-01", BoundSide::First);
    const ConversionSummary summary = Convert({CombinedLine("A", 1, 9), CombinedLine("B", 1, 10)});
    EXPECT_EQ(SavedOutline(), "totals 0/0/0");
    EXPECT_EQ(summary.skippedBy[static_cast<int>(LineRejection::OutsideTimeRange)], 2u);
}

// Without a zone, an end is read on the log's own clock, also when the dates
// are written in the computer's time.
TEST_F(ConversionRunTest, ARangeWithoutZoneReadsTheLogsClockBeforeLocalTimeMovesIt) {
    TimeZone zone("UTC0");
    localTime = true;
    // A bound without a zone is compared with each line's own clock time. A at 14:04:59 is
    // excluded, while B (+0300) and C (-0800), both at 14:05:00, are kept, although they are hours
    // apart in UTC.
    timeRange.since = ParseTimeBound("2005-03-31T14:05", BoundSide::First);
    Convert({LineAt("A", "31/Mar/2005:14:04:59 +0300"), LineAt("B", "31/Mar/2005:14:05:00 +0300"),
             LineAt("C", "31/Mar/2005:14:05:00 -0800")});
    EXPECT_EQ(SavedOutline(), "totals 2/2/0; B v=1 p=1 b=1 [00]; C v=1 p=1 b=1 [00]");
    cursor.ResetToDocument();
    cursor.FindElement("dataroot");
    cursor.EnterElement();
    cursor.FindElement("visitor");
    cursor.EnterElement();
    cursor.FindElement("visits");
    cursor.EnterElement();
    cursor.FindElement("visit");
    // The first visitor is B. Its 14:05 +0300 is written in the UTC zone as 11:05 -0000.
    EXPECT_EQ(cursor.GetAttributeText("date"), "31/Mar/2005:11:05:00 -0000");
}

// A small pattern list, as uap-core writes one: curl is a scripted client,
// "crawl" a crawler.
constexpr const char* kPatterns = R"(user_agent_parsers:
  - regex: '(curl)/'
os_parsers: []
device_parsers:
  - regex: 'crawl'
    regex_flag: 'i'
    device_replacement: 'Spider'
)";

// Robots are the curl line and the crawler line. Without exclusion all four lines are merged.
TEST_F(ConversionRunTest, ExcludingRobotsSkipsTheirLines) {
    test::WriteFile(agentPatterns, kPatterns);
    const std::vector<std::string> lines = {
        LineAt("A", "31/Mar/2005:14:05:01 +0300"), LineAt("A", "31/Mar/2005:14:05:02 +0300", "curl/8.5.0"),
        LineAt("B", "31/Mar/2005:14:05:03 +0300", "SomeCrawler/1.0"), LineAt("A", "31/Mar/2005:14:05:04 +0300")};
    const ConversionSummary all = Convert(lines);
    EXPECT_EQ(all.linesMerged, 4u);
    excludeRobots = true;
    const ConversionSummary people = Convert(lines);
    // With both robot lines skipped, A's first and fourth lines form one visit of two pages, even
    // though B's line stood between them.
    EXPECT_EQ(SavedOutline(), "totals 1/2/0; A v=1 p=2 b=2 [01]");
    EXPECT_EQ(people.skippedBy[static_cast<int>(LineRejection::Robot)], 2u);
    EXPECT_EQ(observer.rejected.back().substr(0, 25), "access.log:3: robot: B - ");
}

TEST_F(ConversionRunTest, AMissingPatternListIsAnErrorNamingItAndWritesNothing) {
    excludeRobots = true;
    // The source is valid. The error must come from the missing pattern file, which only matters
    // because robots are excluded.
    test::WriteFile(source, CombinedLine("A", 1) + "\n");
    EXPECT_EQ(ErrorOf(source, output), agentPatterns + ": No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(ConversionRunTest, ReportsProgressInLineBytes) {
    const std::string a = CombinedLine("A", 1, 1), b = "junk", c = CombinedLine("B", 1, 2);
    Convert({a, b, c}, "\r\n");
    // The length counts each line plus two bytes per CRLF: three line ends make 6.
    const std::uint64_t length = a.size() + b.size() + c.size() + 6;
    EXPECT_EQ(observer.starts, (std::vector<std::uint64_t>{length}));
    // Rejected lines count; line ends do not.
    EXPECT_EQ(observer.positions,
              (std::vector<std::uint64_t>{a.size(), a.size() + b.size(), a.size() + b.size() + c.size()}));
    // Progress positions leave out line ends, but the consumed count includes them. At the end it
    // equals the full length.
    EXPECT_EQ(observer.lastConsumed, length);
    EXPECT_EQ(observer.totals, (std::vector<std::string>{"2/2/0"}));
}

TEST_F(ConversionRunTest, GzipSourceGivesTheSameDocument) {
    const std::vector<std::string> lines = {CombinedLine("A", 5000, 1), CombinedLine("B", 2, 2),
                                            CombinedLine("A", 3, 3)};
    Convert(lines);
    const std::string plain = test::ReadFile(output);
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    test::WriteFile(dir.File("access.log.gz"), test::Gzip(text));
    ConvertFile(dir.File("access.log.gz"));
    EXPECT_EQ(test::ReadFile(output), plain);
    // The length of decompressed data is not known up front; the terminal's
    // share read counts the compressed file's bytes instead.
    EXPECT_EQ(observer.starts.back(), 0u);
    // For a gzip source, fileBytes is the compressed size, and consumption is counted in
    // compressed bytes up to that size.
    EXPECT_EQ(observer.fileBytes, std::filesystem::file_size(dir.File("access.log.gz")));
    EXPECT_EQ(observer.lastConsumed, observer.fileBytes);
}

TEST_F(ConversionRunTest, CancelStopsBetweenLinesAndSavesNothing) {
    observer.cancel = &cancel;
    // The flag is raised on the first progress call, so the run stops after one line and saves
    // nothing. The output did not exist before, as the folder is fresh.
    observer.cancelAfter = 1;
    ConversionSummary summary = Convert({CombinedLine("A", 1, 1), CombinedLine("B", 1, 2), CombinedLine("C", 1, 3)});
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.linesRead, 1u);
    EXPECT_FALSE(std::filesystem::exists(output));
}

// A line far over the limit (here from a small gzip bomb with no newline)
// is one rejected line; it is skipped a buffer at a time, so progress goes on
// and cancelling stops it.
TEST_F(ConversionRunTest, OverlongLineIsRejectedInBoundedSteps) {
    const std::size_t bomb = 40 * SourceReader::kMaxLineLength;
    const std::string text = CombinedLine("A", 1, 1) + "\n" + std::string(bomb, 'x');
    test::WriteFile(dir.File("bomb.log.gz"), test::Gzip(text));
    ConversionSummary summary = ConvertFile(dir.File("bomb.log.gz"));
    EXPECT_EQ(summary.linesRead, 2u);
    EXPECT_EQ(summary.linesMerged, 1u);
    EXPECT_EQ(summary.linesSkipped, 1u);
    EXPECT_EQ(summary.skippedBy[static_cast<int>(LineRejection::LineTooLong)], 1u);
    EXPECT_EQ(LineRejectionText(LineRejection::LineTooLong), "line too long");
    EXPECT_EQ(SavedOutline(), "totals 1/1/0; A v=1 p=1 b=1 [01]");
    // At least 40 progress calls show the long line was skipped a buffer at a time, not read
    // whole.
    EXPECT_GE(observer.positions.size(), 40u);
    // The last position counts every byte but the single "\n" after A's line.
    EXPECT_EQ(observer.positions.back(), text.size() - 1);  // all bytes but the line end

    observer.positions.clear();
    observer.cancel = &cancel;
    observer.cancelAfter = 5;
    // The first run saved a document, so it is removed to show the cancelled run saves none.
    std::filesystem::remove(output);
    summary = ConvertFile(dir.File("bomb.log.gz"));
    EXPECT_TRUE(summary.cancelled);
    // Cancelling on the fifth progress call stops within 8 times the limit. Each step is bounded.
    EXPECT_LT(observer.positions.back(), 8 * SourceReader::kMaxLineLength);
    EXPECT_FALSE(std::filesystem::exists(output));
}

// Allocation failures injected into the document at each allocation in turn
// (the pattern of pugixml's own allocation tests): every one ends in
// "SOURCE: out of memory" with the previous output intact and no file left.
TEST_F(ConversionRunTest, OutOfMemoryNamesTheSourceAndKeepsThePreviousOutput) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) lines.push_back(CombinedLine("host" + std::to_string(i % 40), i, i % 60));
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    test::WriteFile(source, text);
    test::WriteFile(output, "previous");

    // The counter is static because pugi takes a plain function pointer, which a capturing lambda
    // cannot convert to. Each allocation decrements it, and the first call made at zero gets
    // nullptr.
    static int allowed = 0;  // allocations left before the failure
    // The destructor puts the standard allocator back even when an assertion ends the test early.
    struct Restore {
        ~Restore() { pugi::set_memory_management_functions(std::malloc, std::free); }
    } restore;
    pugi::set_memory_management_functions(
        [](std::size_t size) -> void* { return allowed-- > 0 ? std::malloc(size) : nullptr; }, std::free);
    bool saved = false;
    int failures = 0;
    // Each pass lets one more allocation succeed before the failure, until a run finally saves.
    for (int failAt = 0; failAt < 1000 && !saved; ++failAt) {
        SCOPED_TRACE(failAt);
        allowed = failAt;
        try {
            ConvertFile(source);
            saved = true;
        } catch (const Error& error) {
            ++failures;
            EXPECT_EQ(error.Code(), ErrorCode::OutOfMemory);
            EXPECT_EQ(std::string(error.what()), source + ": out of memory");
            EXPECT_EQ(test::ReadFile(output), "previous");
            // Two entries, access.log and out.xml, mean no temporary file was left behind.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
        }
    }
    EXPECT_TRUE(saved);
    EXPECT_GE(failures, 3);  // the document grows in several allocations
    // The hook is still installed, so SavedOutline's own parse needs the counter raised first.
    allowed = 1 << 30;
    EXPECT_TRUE(SavedOutline().starts_with("totals 300/300/0; host0 ")) << SavedOutline().substr(0, 40);
}

TEST_F(ConversionRunTest, RefusesBadSourcesAndOutputsWithoutWriting) {
    test::WriteFile(source, CombinedLine("A", 1, 1) + "\n");
    test::WriteFile(dir.File("previous.xml"), "previous");
    std::filesystem::create_symlink(source, dir.File("link.log"));
    // The hard link shares the source's file, so writing through it would overwrite the source
    // under another name.
    std::filesystem::create_hard_link(source, dir.File("hard.log"));
    std::filesystem::create_directory(dir.File("folder"));
    struct Case {
        const char* name;
        std::string from;
        std::string to;
        std::string message;
    };
    const Case cases[] = {
        {"missing source", dir.File("missing.log"), dir.File("previous.xml"),
         dir.File("missing.log") + ": No such file or directory"},
        {"source is a directory", dir.File("folder"), dir.File("previous.xml"),
         dir.File("folder") + ": Is a directory"},
        {"output is the source", source, source, source + ": output is the source file itself"},
        {"output is a link to the source", source, dir.File("link.log"),
         dir.File("link.log") + ": output is the source file itself"},
        {"output is a hard link of the source", source, dir.File("hard.log"),
         dir.File("hard.log") + ": output is the source file itself"},
        {"output is a directory", source, dir.File("folder"), dir.File("folder") + ": Is a directory"},
        {"output folder missing", source, dir.File("nowhere/out.xml"),
         dir.File("nowhere/out.xml") + ": No such file or directory"},
        {"output folder is a file", source, dir.File("previous.xml") + "/out.xml",
         dir.File("previous.xml") + "/out.xml: Not a directory"},
    };
    const std::string sourceText = test::ReadFile(source);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.from, c.to), c.message);
        EXPECT_EQ(test::ReadFile(dir.File("previous.xml")), "previous");
        EXPECT_EQ(test::ReadFile(dir.File("access.log")), sourceText);
    }
    // Nothing else appeared in the folder (no temporary files left behind).
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++entries;
    // The five entries are access.log, previous.xml, link.log, hard.log and folder.
    EXPECT_EQ(entries, 5u);
}

}  // namespace
}  // namespace corvantis
