// The production sink against the reference builder: the same log through
// both must give the same bytes, in memory and when a tiny budget makes it
// spill many runs to disk.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "LogLines.h"
#include "TestFiles.h"
#include "convert/CompactLog.h"
#include "convert/ConversionRun.h"
#include "convert/LogDocument.h"
#include "convert/LogLineParser.h"
#include "base/Error.h"
#include "base/SafeSave.h"

namespace corvantis {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kTinyBudget = 64 << 10;

// Every entry of `folder` (hidden ones too): what a run left behind.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class SinkTest : public ::testing::Test {
protected:
    // Converts the file `source` through `sink` and returns the XML written.
    std::string Convert(LogSink& sink, const std::string& source) {
        const std::string output = temp.File("out.xml");
        ConversionOptions options;
        options.sourcePaths = {source};
        options.outputPath = output;
        options.startTime = 1112270760;
        options.startTimeUtc = true;
        ConversionObserver quiet;
        ConvertLog(sink, options, quiet);
        std::string xml = test::ReadFile(output);
        fs::remove(output);
        return xml;
    }

    // The reference's bytes for `source`; the compact sink must give them in
    // memory and with a tiny budget. Returns the runs the tiny budget spilled.
    std::size_t ExpectSameBytes(const std::string& source) {
        CXmlCursor cursor;
        LogDocumentBuilder reference(cursor);
        const std::string expected = Convert(reference, source);
        CompactLogSink inMemory;
        EXPECT_EQ(Convert(inMemory, source), expected) << source;
        EXPECT_EQ(inMemory.SpilledRuns(), 0u);
        CompactLogSink spilling({kTinyBudget, spillFolder.Path().string()});
        EXPECT_EQ(Convert(spilling, source), expected) << source << " with a tiny budget";
        return spilling.SpilledRuns();
    }

    std::string WriteLog(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        const std::string path = temp.File("access.log");
        test::WriteFile(path, text);
        return path;
    }

    void TearDown() override { EXPECT_TRUE(Entries(spillFolder.Path()).empty()) << "spill files left"; }

    test::TempDir temp;
    test::TempDir spillFolder;
};

TEST_F(SinkTest, EveryFixtureGivesTheReferenceBytes) {
    const fs::path fixtures = CORVANTIS_FIXTURES_DIR;
    CORVANTIS_NEED_FIXTURES(fs::is_directory(fixtures), "fixtures not available at " << fixtures);
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fixtures)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        ExpectSameBytes(entry.path().string());
        ++files;
    }
    EXPECT_GT(files, 0u);
}

TEST_F(SinkTest, EdgeLinesGiveTheReferenceBytes) {
    // Markup and controls in every text, empty fields, hosts that differ in
    // case only or that the XML layer stores alike, bytes around 1 KB and at
    // the 64-bit limit, rejected lines inside a visit.
    const std::vector<std::string> cases = {
        {},  // no line at all: an empty dataroot
        test::CombinedLine("A", 1023) + "\n" + test::CombinedLine("a", 1024) + "\n" + test::CombinedLine("A", 3000),
        "h<&>\"' - - [31/Mar/2005:14:05:09 +0300] \"GET /a?b=<c>&d=\"e\" HTTP/1.1\" 200 5 \"r&<>\\\"\" \"ag\tent\"",
        "h - - [31/Mar/2005:14:05:09 +0300] \"-\" 400 0 \"-\" \"-\"\nh - - [31/Mar/2005:14:05:10 +0300] \"\" 408 - "
        "\"-\" \"\"",
        std::string(
            "\xe9t\xe9 - - [31/Mar/2005:14:05:09 +0300] \"GET /\x01\xff HTTP/1.0\" 200 1 \"-\" \"\xc3\xa9\"\n") +
            "\xc3\xa9t\xc3\xa9 - - [31/Mar/2005:14:05:09 +0300] \"GET / HTTP/1.0\" 200 1 \"-\" \"x\"",
        test::CombinedLine("b", 9223372036854775807) + "\nrejected\n" + test::CombinedLine("b", 9223372036854775807) +
            "\n" + test::CombinedLine("c", 1) + "\n" + test::CombinedLine("b", 9223372036854775807),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        const std::string path = temp.File("edge.log");
        test::WriteFile(path, text);
        ExpectSameBytes(path);
    }
}

// 1025 lines of the largest size: every counter and total stays at the
// 64-bit limit instead of wrapping, alike in every sink.
TEST_F(SinkTest, CountersStopAtTheLimit) {
    std::vector<std::string> lines;
    for (int i = 0; i < 1025; ++i) lines.push_back(test::CombinedLine(i % 2 ? "a" : "b", 9223372036854775807, i));
    const std::string source = WriteLog(lines);
    ExpectSameBytes(source);
    CompactLogSink sink;
    const std::string xml = Convert(sink, source);
    EXPECT_NE(xml.find("totalKB=\"9223372036854775807\""), std::string::npos);
    EXPECT_NE(xml.find("bytes=\"9223372036854775807\""), std::string::npos);
    EXPECT_EQ(xml.find("=\"-"), std::string::npos);
}

// Hundreds of thousands of hosts, most seen once, some coming back after
// many others: the index grows many times, and the tiny budget spills
// thousands of runs that the write merges back.
TEST_F(SinkTest, ManyHostsGiveTheReferenceBytes) {
    std::mt19937_64 random(8);
    std::vector<std::string> lines;
    constexpr int kHosts = 200000;
    for (int i = 0; i < 260000; ++i) {
        const int host = i < kHosts ? i : static_cast<int>(random() % kHosts);
        const std::string name = host % 7 == 0 ? "2001:db8::" + std::to_string(host) : "10." + std::to_string(host);
        lines.push_back(name + " - - [31/Mar/2005:14:05:09 +0300] \"GET /" + std::to_string(random() % 50) +
                        " HTTP/1.1\" 200 " + std::to_string(random() % 4000) + " \"-\" \"a\"");
        if (random() % 3 == 0) lines.push_back(lines.back());  // continues the visit
    }
    EXPECT_GT(ExpectSameBytes(WriteLog(lines)), 100u);
}

TEST_F(SinkTest, CancelWhileWritingLeavesTheOldOutput) {
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) lines.push_back(test::CombinedLine("h" + std::to_string(i), i));
    const std::string source = WriteLog(lines);
    for (const std::uint64_t budget : {std::uint64_t{0}, kTinyBudget}) {
        const std::string output = temp.File("kept.xml");
        test::WriteFile(output, "old");
        CompactLogSink sink({budget, spillFolder.Path().string()});
        sink.Begin("now");
        CAccessLogRecord record;
        for (const auto& line : lines) {
            record.Clear();
            ASSERT_TRUE(ParseLogLine(line, record, false));
            sink.Merge(record);
        }
        sink.Finish();
        const std::atomic<bool> cancel{true};
        {
            SafeFileWriter out(output);
            EXPECT_FALSE(sink.Write(out, &cancel));
        }
        EXPECT_EQ(test::ReadFile(output), "old");
        EXPECT_EQ(Entries(temp.Path()), (std::vector<std::string>{"access.log", "kept.xml"}));
    }
}

// Spill faults. The output's folder holds the spill file, which has no name:
// whatever happens, the folder shows only the source and the old output.
class SpillFaultTest : public SinkTest {
protected:
    void SetUp() override {
        std::vector<std::string> lines;
        for (int i = 0; i < 30000; ++i) lines.push_back(test::CombinedLine("h" + std::to_string(i % 9000), i, i));
        source = WriteLog(lines);
        output = temp.File("out.xml");
        test::WriteFile(output, "old output");
        options.sourcePaths = {source};
        options.outputPath = output;
        options.memoryBudget = kTinyBudget;
    }
    void ExpectNothingChanged() {
        EXPECT_EQ(test::ReadFile(output), "old output");
        EXPECT_EQ(Entries(temp.Path()), (std::vector<std::string>{"access.log", "out.xml"}));
    }

    std::string source;
    std::string output;
    ConversionOptions options;
};

TEST_F(SpillFaultTest, CancelMidRunLeavesNothing) {
    struct CancelLate final : ConversionObserver {
        std::atomic<bool> cancel{false};
        std::vector<std::string> seen;
        const fs::path* folder = nullptr;
        void OnProgress(std::uint64_t bytesRead, std::uint64_t) override {
            if (bytesRead > 2000000 && !cancel) {
                seen = Entries(*folder);  // many runs are on disk by now
                cancel = true;
            }
        }
    } observer;
    observer.folder = &temp.Path();
    options.cancel = &observer.cancel;
    EXPECT_TRUE(ConvertLog(options, observer).cancelled);
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"access.log", "out.xml"}));
    ExpectNothingChanged();
}

TEST_F(SpillFaultTest, FullDiskNamesTheFolder) {
    // The file size limit stands in for a full disk; only a child may have it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256 << 10, 256 << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ConversionObserver quiet;
        try {
            ConvertLog(options, quiet);
        } catch (const Error& error) {
            const std::string expected = "Cannot write temporary data in " + temp.Path().string() + ": File too large";
            ::_exit(error.what() == expected ? 0 : 2);
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ExpectNothingChanged();
}

TEST_F(SpillFaultTest, UnusableSpillFolderIsAClearError) {
    for (const std::string& folder : {temp.File("missing"), source}) {
        SCOPED_TRACE(folder);
        CompactLogSink sink({kTinyBudget, folder});
        ConversionObserver quiet;
        try {
            ConvertLog(sink, options, quiet);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Cannot write temporary data in " + folder + ": ", 0), 0u)
                << error.what();
        }
        ExpectNothingChanged();
    }
}

}  // namespace
}  // namespace corvantis
