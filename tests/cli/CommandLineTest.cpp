// The command line end to end: the built executable run as a user would.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "cli/ProgressLine.h"
#include "convert/LogFormat.h"

namespace corvantis {
namespace {

// Runs the built executable through a shell, as a user would, in a scratch folder for each test,
// then checks its exit status, standard output, standard error and the files it writes against
// golden files and expected messages. The fixture's Corvantis helper builds one shell command that
// changes into the folder, runs an optional prefix and sets SOURCE_DATE_EPOCH. It then redirects
// both streams to files, which are read back into a RunResult. Several tests build inputs by
// slicing the sample with SampleLines, or by repeating a line with Lines. One plain test calls
// ProgressLine::Render directly.
const std::string kExe = CORVANTIS_EXE;
const std::string kData = CORVANTIS_TEST_DATA_DIR;
// The sample log behind most golden documents; slices of it taken with SampleLines must convert to
// the same golden document as the whole file.
const std::string kSample = std::string(CORVANTIS_SOURCE_DIR) + "/samples/access.log";

// Outcome of one run; status stays -1 when the process did not exit normally, such as when a
// signal killed it, so a crash never matches an expected 0, 1 or 2.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class CommandLineTest : public ::testing::Test {
protected:
    // Runs `corvantis ARGS` through the shell in the scratch folder with a
    // fixed creation time; `prefix` goes before the command (ulimit, traps).
    RunResult Corvantis(const std::string& args, const std::string& prefix = "",
                        const std::string& epoch = "1112277960", const std::string& stdoutTo = "stdout") {
        // Empties the stdout file first: when stdoutTo points elsewhere, such as /dev/full,
        // nothing writes this file, so reading it yields "" rather than output left by an earlier
        // run in the same test.
        test::WriteFile(dir.File("stdout"), "");
        // Arguments are pasted in unescaped, so callers single-quote paths themselves. The prefix
        // comes before the SOURCE_DATE_EPOCH assignment, so it can be a statement ending in ';'
        // (ulimit, trap, a background writer), a TZ= assignment that joins the executable's
        // environment, or env with its options.
        const std::string command = "cd '" + dir.Path().string() + "' && " + prefix + " SOURCE_DATE_EPOCH=" + epoch +
                                    " '" + kExe + "' " + args + " >" + stdoutTo + " 2>stderr";
        RunResult run;
        // The whole command sits inside double quotes for `shell -c`, which is why paths use
        // single quotes and the log-format cases escape $ and " with backslashes to keep them
        // literal.
        int raw = std::system((shell + " -c \"" + command + "\"").c_str());
        // std::system returns a wait status; WEXITSTATUS gives the code of the last command in the
        // && chain, which is the executable unless cd failed.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = test::ReadFile(dir.File("stdout"));
        run.err = test::ReadFile(dir.File("stderr"));
        return run;
    }
    // Expected outputs live in the test data folder and are compared byte for byte.
    std::string Golden(const std::string& name) { return test::ReadFile(kData + "/" + name); }

    // The sample's lines first..last (1-based) as one text.
    static std::string SampleLines(int first, int last) {
        const std::string all = test::ReadFile(kSample);
        std::string part;
        int number = 1;
        // end is one past the newline, or the text's end for a last line without one, so each
        // slice keeps its own line end. Example: first=2, last=3 on "a\nb\nc\nd" appends "b\n" and
        // "c\n". A range past the end gives "".
        for (std::size_t at = 0; at < all.size(); ++number) {
            std::size_t end = all.find('\n', at);
            end = end == std::string::npos ? all.size() : end + 1;
            if (number >= first && number <= last) part += all.substr(at, end - at);
            at = end;
        }
        return part;
    }

    // Scratch folder every command runs in; File gives a path inside it.
    test::TempDir dir;
    // ReadsPipes switches this to bash for process substitution; gtest makes a new fixture for
    // each test, so the change stays within that test.
    std::string shell = "sh";
};

TEST_F(CommandLineTest, ConvertsTheSampleToTheGoldenDocument) {
    RunResult run = Corvantis("convert --quiet '" + kSample + "' out.xml");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // --quiet must leave standard error empty, and the XML log must match the golden document
    // exactly.
    EXPECT_EQ(test::ReadFile(dir.File("out.xml")), Golden("sample.xml"));
}

TEST_F(CommandLineTest, ReadsStandardInput) {
    // '-' as the source reads the redirected standard input and must give the same document as
    // naming the file.
    RunResult run = Corvantis("convert -q - out.xml <'" + kSample + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFile(dir.File("out.xml")), Golden("sample.xml"));
}

// "-" as the output writes the XML log to standard output, also when the
// source is standard input; the summary goes to standard error.
TEST_F(CommandLineTest, WritesStandardOutput) {
    RunResult run = Corvantis("convert -q '" + kSample + "' -");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Golden("sample.xml"));
    run = Corvantis("convert - - <'" + kSample + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Golden("sample.xml"));
    // Without -q the summary still goes to standard error and names the output "standard output"
    // rather than a file called '-'. The substring starts at " visits -> " so the counts before it
    // are not checked here.
    EXPECT_EQ(run.err.substr(run.err.find(" visits -> ")), " visits -> standard output\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("-")));
    // A full device behind standard output is an error, not a success.
    run = Corvantis("convert -q '" + kSample + "' -", "", "1112277960", "/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("corvantis: ", 0), 0u);
    EXPECT_NE(run.err.find("standard output"), std::string::npos) << run.err;
}

TEST_F(CommandLineTest, ConvertsARealFixture) {
    const std::string fixture = std::string(CORVANTIS_FIXTURES_DIR) + "/request-log-analyzer-apache_combined.log";
    // The external fixture folder may be absent; the macro gets whether the file exists and the
    // message to give when it does not.
    CORVANTIS_NEED_FIXTURES(std::filesystem::exists(fixture), "fixtures not available at " << CORVANTIS_FIXTURES_DIR);
    RunResult run = Corvantis("convert -q '" + fixture + "' out.xml");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFile(dir.File("out.xml")), Golden("fixture-combined.xml"));
}

TEST_F(CommandLineTest, AnalyzesInEachFormat) {
    struct Case {
        const char* args;
        const char* golden;
    };
    // Every spelling of the format option must give the same bytes: long with '=' or with a
    // separate argument, short attached or detached, an unambiguous abbreviation, the option after
    // the operand, and the operand after '--'.
    const Case cases[] = {
        {"analyze sample.xml", "sample.table.txt"},
        {"analyze --format=table sample.xml", "sample.table.txt"},
        {"analyze --format=tsv sample.xml", "sample.tsv"},
        {"analyze --format=csv sample.xml", "sample.csv"},
        {"analyze --format=json sample.xml", "sample.json"},
        // The GNU forms of the same option.
        {"analyze --format csv sample.xml", "sample.csv"},
        {"analyze -fcsv sample.xml", "sample.csv"},
        {"analyze -f csv sample.xml", "sample.csv"},
        {"analyze --form=csv sample.xml", "sample.csv"},
        {"analyze sample.xml --format=csv", "sample.csv"},
        {"analyze --format=csv -- sample.xml", "sample.csv"},
    };
    // analyze reads a copy of the golden XML log, so analysis is checked on a known document
    // without depending on convert.
    std::filesystem::copy_file(kData + "/sample.xml", dir.File("sample.xml"));
    for (const auto& c : cases) {
        // Tags each failure with the arguments of the case that caused it.
        SCOPED_TRACE(c.args);
        RunResult run = Corvantis(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, Golden(c.golden));
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(CommandLineTest, WritesASummaryUnlessQuiet) {
    // Without -q, and with standard error redirected to a file, the summary is the only thing
    // written there. Its counts add up: 15 read = 14 converted + 1 skipped.
    RunResult run = Corvantis("convert '" + kSample + "' out.xml");
    ASSERT_EQ(run.status, 0);
    // stderr is not a terminal here: no progress line, only the summary.
    EXPECT_EQ(run.err,
              "corvantis: 15 lines read, 14 converted, 1 skipped (1 no closing bracket), 5 visitors, 9 visits -> "
              "out.xml\n");
    // Converting to a file writes nothing to standard output.
    EXPECT_EQ(run.out, "");
}

// Several sources are one log: byte for byte the document of their
// concatenation, plain and compressed alike; a part without a final line end
// does not run into the next.
TEST_F(CommandLineTest, SeveralSourcesGiveTheDocumentOfTheirConcatenation) {
    test::WriteFile(dir.File("one.log"), SampleLines(1, 5));
    test::WriteFile(dir.File("two.log"), SampleLines(6, 10).substr(0, SampleLines(6, 10).size() - 1));
    // The middle part is gzipped, so plain and compressed reading meet in one run; gzip must be on
    // PATH.
    ASSERT_EQ(std::system(("cd '" + dir.Path().string() + "' && gzip -c two.log >two.log.gz").c_str()), 0);
    test::WriteFile(dir.File("three.log"), SampleLines(11, 15));
    RunResult run = Corvantis("convert one.log two.log.gz three.log out.xml");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFile(dir.File("out.xml")), Golden("sample.xml"));
    // Each source gets its own line before the total, and the totals add up: 5+5+5 = 15 read,
    // 5+4+5 = 14 converted.
    EXPECT_EQ(run.err,
              "corvantis: one.log: 5 lines read, 5 converted, 0 skipped\n"
              "corvantis: two.log.gz: 5 lines read, 4 converted, 1 skipped (1 no closing bracket)\n"
              "corvantis: three.log: 5 lines read, 5 converted, 0 skipped\n"
              "corvantis: 15 lines read, 14 converted, 1 skipped (1 no closing bracket), 5 visitors, 9 visits -> "
              "out.xml\n");
    // Standard input among them.
    run = Corvantis("convert -q one.log - three.log out2.xml <two.log");
    ASSERT_EQ(run.status, 0) << run.err;
    // Standard input given in the middle of the list is read in that place, here fed the
    // uncompressed two.log.
    EXPECT_EQ(test::ReadFile(dir.File("out2.xml")), Golden("sample.xml"));
}

// A rotated set named the way logrotate names it: --rotated reads the oldest
// first whatever the order given; without it the order given holds and a
// warning says the set looks newest first.
TEST_F(CommandLineTest, RotatedReadsTheOldestFirst) {
    test::WriteFile(dir.File("access.log.10"), SampleLines(1, 3));
    test::WriteFile(dir.File("access.log.2"), SampleLines(4, 6));
    ASSERT_EQ(std::system(("cd '" + dir.Path().string() + "' && gzip access.log.2").c_str()), 0);
    test::WriteFile(dir.File("access.log.1"), SampleLines(7, 11));
    test::WriteFile(dir.File("access.log"), SampleLines(12, 15));
    // Sorted as text, .10 comes before .2 and the current file comes first; --rotated must order
    // by the numeric suffix, highest number first, with the unnumbered file last.
    const std::string globbed = "access.log access.log.1 access.log.10 access.log.2.gz";  // as the shell lists them
    RunResult run = Corvantis("convert -q --rotated " + globbed + " out.xml");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(test::ReadFile(dir.File("out.xml")), Golden("sample.xml"));

    // Without --rotated the given order holds, so the document differs from the golden one, and a
    // warning at the very start of standard error points to the order.
    run = Corvantis("convert -q " + globbed + " out.xml");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(test::ReadFile(dir.File("out.xml")), Golden("sample.xml"));
    EXPECT_EQ(run.err.rfind("corvantis: warning: the sources look like rotated logs given newest first", 0), 0u)
        << run.err;
}

TEST_F(CommandLineTest, RejectsListsEverySkippedLine) {
    test::WriteFile(dir.File("a.log"), SampleLines(1, 2) +
                                           "bad\x01line\twith\x7f"
                                           " controls\n\n");
    test::WriteFile(dir.File("b.log"), "h - u [ ] x\r\n" + SampleLines(3, 15));
    // A list left over from before, to show that a successful run replaces it.
    test::WriteFile(dir.File("rejects.txt"), "previous");
    RunResult run = Corvantis("convert -q --rejects=rejects.txt a.log b.log out.xml");
    ASSERT_EQ(run.status, 0) << run.err;
    // Control bytes are written as \xNN escapes (a tab is \x09), the CR of the CRLF line is not
    // kept, and an empty line is listed with empty text.
    EXPECT_EQ(test::ReadFile(dir.File("rejects.txt")),
              "a.log:3: no closing bracket: bad\\x01line\\x09with\\x7f controls\n"
              "a.log:4: empty line: \n"
              "b.log:1: no time stamp: h - u [ ] x\n"
              "b.log:8: no closing bracket: this line is not an access-log line\n");
    // A failed run leaves the previous list; a list that would replace a
    // source or the output is refused before anything is written.
    test::WriteFile(dir.File("rejects.txt"), "previous");
    // missing.log makes the run fail with status 1, and the old list must stay untouched.
    run = Corvantis("convert -q --rejects=rejects.txt a.log missing.log out.xml");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(test::ReadFile(dir.File("rejects.txt")), "previous");
    // Naming a source as the rejects list is refused with status 1, and a.log still starts with
    // its first sample line.
    run = Corvantis("convert -q --rejects=a.log a.log b.log out.xml");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "corvantis: a.log: the rejects list would replace a.log\n");
    EXPECT_EQ(test::ReadFile(dir.File("a.log")).substr(0, 10), SampleLines(1, 1).substr(0, 10));
    // Checks that none of these runs left a file whose name starts with a dot in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
    }
}

TEST_F(CommandLineTest, WarnsWhenNoLineWasConverted) {
    test::WriteFile(dir.File("notes.txt"), "these are\nnot log lines\n");
    RunResult run = Corvantis("convert -q notes.txt out.xml");
    // A run where every line is skipped is not an error: status stays 0, the warning appears even
    // under -q, and the XML log is still written with its root element.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "corvantis: warning: no line was converted: the sources hold no access-log lines in the combined or "
              "common format\n");
    EXPECT_NE(test::ReadFile(dir.File("out.xml")).find("<dataroot"), std::string::npos);
    test::WriteFile(dir.File("empty.log"), "");
    run = Corvantis("convert -q empty.log out.xml");  // nothing read: nothing to warn of
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

// Pipes as sources: a named pipe whose writer starts after the run, and the
// shell's process substitution.
TEST_F(CommandLineTest, ReadsPipes) {
    // A named pipe that only the owner can read or write.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    // The background writer waits 0.3 s before feeding the sample, so the executable opens the
    // pipe before any data exists and must wait for the writer rather than take it as empty.
    RunResult run = Corvantis("convert -q fifo out.xml", "{ (sleep 0.3; cat '" + kSample + "' >fifo) & };");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFile(dir.File("out.xml")), Golden("sample.xml"));

    // Process substitution is bash syntax, so the test skips here when bash does not run; the
    // named-pipe check above has already passed by then.
    if (std::system("bash -c true") != 0) GTEST_SKIP() << "no bash for process substitution";
    shell = "bash";
    // <( ) hands the executable a path to a pipe; the gzip round trip only makes the content flow
    // through a pipeline.
    run = Corvantis("convert -q <(gzip -c '" + kSample + "' | gzip -dc) out.xml");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFile(dir.File("out.xml")), Golden("sample.xml"));
}

// A named pipe as the output: written in place for the program reading it.
TEST_F(CommandLineTest, WritesIntoAPipe) {
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    // A background cat reads the pipe into piped.xml, so the executable has a reader when it opens
    // the pipe to write.
    RunResult run = Corvantis("convert -q '" + kSample + "' fifo", "{ cat fifo >piped.xml & };");
    ASSERT_EQ(run.status, 0) << run.err;
    // Polls at most 100 times at 20 ms, about two seconds, until the copy is at least as long as
    // the golden document.
    for (int i = 0; i < 100 && test::ReadFile(dir.File("piped.xml")).size() < Golden("sample.xml").size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the reader may still be copying
    }
    EXPECT_EQ(test::ReadFile(dir.File("piped.xml")), Golden("sample.xml"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("fifo").c_str(), &st), 0);
    // The XML log must go through the existing pipe; a save that put a new file in its place would
    // leave a regular file here.
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced by a file";
}

TEST_F(CommandLineTest, HelpAndVersion) {
    struct Case {
        const char* args;
        const char* starts;
    };
    // Each command's help, including -h, starts with the same usage text; help and version go to
    // standard output with status 0.
    const Case cases[] = {
        {"--version", "corvantis 1.0.0.1\n"},       {"-V", "corvantis 1.0.0.1\n"},
        {"--help", "Usage: corvantis convert"},     {"convert --help", "Usage: corvantis convert"},
        {"analyze -h", "Usage: corvantis convert"}, {"report --help", "Usage: corvantis convert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult run = Corvantis(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind(c.starts, 0), 0u) << run.out;
    }
}

TEST_F(CommandLineTest, UsageErrorsExitWithTwo) {
    struct Case {
        const char* args;
        const char* message;
    };
    // Each bad command line exits with 2, starts its message as listed, points to --help and
    // writes nothing to standard output. Messages are matched as prefixes, so a row may stop
    // mid-sentence. Character positions count from 1: in "%h %{Referer" the '%{' starts at 4, and
    // in "$remote_addr ${status" the '${' starts at 14.
    const Case cases[] = {
#ifndef CORVANTIS_WITH_GUI  // with the window built in, no arguments opens it
        {"", "corvantis: no command given"},
#endif
        {"frobnicate", "corvantis: unknown command 'frobnicate'"},
        {"--frobnicate", "corvantis: unrecognized option '--frobnicate'"},
        {"convert a", "corvantis: convert needs SOURCE and OUTPUT"},
        {"convert - a - b", "corvantis: standard input (\"-\") can be a source only once"},
        {"convert --rejects= a b", "corvantis: --rejects needs a file name"},
        {"convert a b --rejects", "corvantis: option '--rejects' requires an argument"},
        {"convert --loud a b", "corvantis: unrecognized option '--loud'"},
        {"convert -x a b", "corvantis: invalid option -- 'x'"},
        {"convert --quiet=yes a b", "corvantis: option '--quiet' doesn't allow an argument"},
        {"analyze", "corvantis: analyze needs XMLLOG"},
        {"analyze --format=xml log.xml", "corvantis: unknown format 'xml' (table, tsv, csv or json)"},
        {"analyze log.xml --format", "corvantis: option '--format' requires an argument"},
        {"analyze -f", "corvantis: option requires an argument -- 'f'"},
        {"convert --log-format= a b", "corvantis: --log-format: the format is empty\n"},
        {"convert --log-format='%h %{Referer' a b",
         "corvantis: --log-format: '%{' at character 4 is not closed by '}'\n"},
        {"convert --log-format='%h %>' a b", "corvantis: --log-format: '%>' at the end has no directive letter\n"},
        {"convert --log-format='%u %t' a b",
         "corvantis: --log-format: the format has no client host field (%h, %a or $remote_addr)\n"},
        {"convert --log-format='\\$remote_addr \\${status' a b",
         "corvantis: --log-format: '${' at character 14 is not closed by '}'\n"},
        {"convert --log-format=apache a b", "corvantis: --log-format: unknown format name 'apache' (combined, "},
        {"convert --since=yesterday a b",
         "corvantis: --since: 'yesterday' is not an ISO 8601 date or date-time such as 2024-03-01 or "
         "2024-03-01T10:00:00+02:00\n"},
        {"convert --until=2024-02-30 a b", "corvantis: --until: '2024-02-30' is not an ISO 8601 date"},
        {"convert --since=2024-03-02 --until=2024-03-01 a b",
         "corvantis: --since is after --until: no time is in between\n"},
        {"convert --exclude-robots=yes a b", "corvantis: option '--exclude-robots' doesn't allow an argument"},
        {"report", "corvantis: report needs XMLLOG"},
        {"report a.xml b.xml", "corvantis: report takes one XMLLOG"},
        {"report --output= a.xml", "corvantis: --output needs a file name"},
        {"report a.xml -o", "corvantis: option requires an argument -- 'o'"},
        {"report --format=csv a.xml", "corvantis: unrecognized option '--format'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult run = Corvantis(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Try 'corvantis --help'"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
}

// The visitors of an XML log, in its order.
std::vector<std::string> HostsOf(const std::string& xml) {
    std::vector<std::string> hosts;
    // Finds each ' host="' attribute; begin skips its 7 characters, and the value runs to the next
    // double quote. A document without the attribute gives an empty list.
    for (std::size_t at = xml.find(" host=\""); at != std::string::npos; at = xml.find(" host=\"", at + 1)) {
        const std::size_t begin = at + 7;
        hosts.push_back(xml.substr(begin, xml.find('"', begin) - begin));
    }
    return hosts;
}

// Appends count copies of line, each ended by a newline, after first: Lines("x", 2, "a\n") gives
// "a\nx\nx\n".
std::string Lines(const std::string& line, int count, const std::string& first = "") {
    std::string text = first;
    for (int i = 0; i < count; ++i) text += line + "\n";
    return text;
}

// A time stamp and the rest of a combined line, so the test lines differ only in what comes before
// the stamp.
const std::string kStamp = "[11/Dec/2023:10:00:00 +0000]";
const std::string kRequest = R"( "GET / HTTP/1.1" 200 5 "-" "curl/8.0")";

// Without --log-format each source is read in the named format that reads
// the most of its first lines, also from standard input; the summary names
// it unless it is combined, and the visitors are the clients.
TEST_F(CommandLineTest, DetectsTheLogFormat) {
    // vhost.log has three vhost lines, one line that fits no format, and an IPv6 client with a
    // bracketed user; read as vhost_combined, 4 of its 5 lines convert.
    test::WriteFile(dir.File("vhost.log"), Lines("www.example.org:80 203.0.113.7 - - " + kStamp + kRequest, 3) +
                                               "Bad line\n" + "www.example.org:443 2001:db8::5 - [admin] " + kStamp +
                                               kRequest + "\n");
    // nginx.log has an empty user field (two spaces), a user with a space in it, a bracketed user
    // and no final newline; all 4 lines must read in the default format, so the summary names
    // none.
    test::WriteFile(dir.File("nginx.log"), Lines("127.0.0.35 -  " + kStamp + kRequest, 2) + "10.0.0.1 - john doe " +
                                               kStamp + kRequest + "\n" + "10.0.0.2 - [admin] " + kStamp + kRequest);
    struct Case {
        std::string args;
        const char* summary;
        std::vector<std::string> hosts;
    };
    // In the mixed row the totals add up: 4+15+5 = 24 read, 4+14+4 = 22 converted, and the skip
    // reasons of all sources are merged. Its host list is left empty, so its hosts are not
    // checked.
    const Case cases[] = {
        {"convert vhost.log out.xml",
         "corvantis: 5 lines read as vhost_combined, 4 converted, 1 skipped (1 does not fit the log format), "
         "2 visitors, 2 visits -> out.xml\n",
         {"203.0.113.7", "2001:db8::5"}},
        {"convert - out.xml <vhost.log",
         "corvantis: 5 lines read as vhost_combined, 4 converted, 1 skipped (1 does not fit the log format), "
         "2 visitors, 2 visits -> out.xml\n",
         {"203.0.113.7", "2001:db8::5"}},
        {"convert nginx.log out.xml",
         "corvantis: 4 lines read, 4 converted, 0 skipped, 3 visitors, 3 visits -> out.xml\n",
         {"127.0.0.35", "10.0.0.1", "10.0.0.2"}},
        {"convert nginx.log - vhost.log out.xml <'" + kSample + "'",
         "corvantis: nginx.log: 4 lines read, 4 converted, 0 skipped\n"
         "corvantis: -: 15 lines read, 14 converted, 1 skipped (1 no closing bracket)\n"
         "corvantis: vhost.log: 5 lines read as vhost_combined, 4 converted, 1 skipped (1 does not fit the log "
         "format)\n"
         "corvantis: 24 lines read, 22 converted, 2 skipped (1 no closing bracket, 1 does not fit the log format), "
         "10 visitors, 14 visits -> out.xml\n",
         {}},
        // The format given is used, whatever the lines.
        {"convert --log-format=combined vhost.log out.xml",
         "corvantis: 5 lines read, 4 converted, 1 skipped (1 no closing bracket), 2 visitors, 2 visits -> out.xml\n",
         {"203.0.113.7", "2001:db8::5"}},
        {"convert --log-format='\\$remote_addr - \\$remote_user [\\$time_local] \\\"\\$request\\\" \\$status' "
         "nginx.log out.xml",
         "corvantis: 4 lines read as '$remote_addr - $remote_user [$time_local] \"$request\" $status', 4 converted, 0 "
         "skipped, 3 visitors, 3 visits -> out.xml\n",
         {"127.0.0.35", "10.0.0.1", "10.0.0.2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult run = Corvantis(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.summary);
        if (!c.hosts.empty()) {
            EXPECT_EQ(HostsOf(test::ReadFile(dir.File("out.xml"))), c.hosts);
        }
    }
    // A combined log is read as it always was.
    RunResult run = Corvantis("convert -q '" + kSample + "' out.xml");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFile(dir.File("out.xml")), Golden("sample.xml"));

    const std::string fixture = std::string(CORVANTIS_FIXTURES_DIR) + "/apachelogs-vhost_combined.log";
    CORVANTIS_NEED_FIXTURES(std::filesystem::exists(fixture), "fixtures not available at " << CORVANTIS_FIXTURES_DIR);
    // The external vhost fixture, read without --log-format, must be detected as vhost_combined
    // and give a single visitor.
    run = Corvantis("convert '" + fixture + "' out.xml");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "corvantis: 7 lines read as vhost_combined, 6 converted, 1 skipped (1 does not fit the log format), 1 "
              "visitors, 1 visits -> out.xml\n");
    EXPECT_EQ(HostsOf(test::ReadFile(dir.File("out.xml"))), std::vector<std::string>{"203.62.1.80"});
}

// When most lines are skipped a warning says so and names the format that
// would have read them, if one would.
TEST_F(CommandLineTest, WarnsWhenMostLinesAreSkipped) {
    const std::string vhost = "www.example.org:80 203.0.113.7 - - " + kStamp + kRequest;
    const std::string combined = "10.0.0.1 - - " + kStamp + kRequest;
    // The first thousand lines make the format; the rest are in another.
    test::WriteFile(dir.File("changed.log"), Lines(combined, 1500, Lines(vhost, 1000)));
    struct Case {
        std::string args;
        const char* warning;
    };
    // Giving the right format silences the warning. Forcing vhost_combined on the sample converts
    // nothing, but 14 of its lines would fit combined. notes.txt fits no format, so no other
    // format is named.
    const Case cases[] = {
        {"convert -q changed.log out.xml",
         "corvantis: warning: 1500 of 2500 lines were skipped; 1500 of them fit the combined format "
         "(--log-format=combined)\n"},
        {"convert -q --log-format=combined changed.log out.xml", ""},
        {"convert -q --log-format=vhost_combined '" + kSample + "' out.xml",
         "corvantis: warning: no line was converted; 14 of the lines fit the combined format "
         "(--log-format=combined)\n"},
        {"convert -q --log-format=common notes.txt out.xml",
         "corvantis: warning: no line was converted: the sources hold no access-log lines in the common format\n"},
    };
    // Written before the loop because only the last row reads it.
    test::WriteFile(dir.File("notes.txt"), "not a log line\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult run = Corvantis(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.warning);
    }
}

// A time range that keeps no line writes the XML log without visitors and
// says why; lines outside it are listed with their reason.
TEST_F(CommandLineTest, ATimeRangeThatKeepsNothingWarnsAndWritesTheEmptyLog) {
    // A --since after every line of the sample keeps none: the 14 lines that would convert count
    // as outside the range and are listed with that reason, and the status stays 0.
    RunResult run = Corvantis("convert -q --since=2030-01-01 --rejects=skipped.txt '" + kSample + "' out.xml");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "corvantis: warning: no line was kept (14 outside the time range); the XML log holds no visitor\n");
    const std::string xml = test::ReadFile(dir.File("out.xml"));
    // The empty log still carries both totals as zero and holds no visitor element.
    EXPECT_NE(xml.find("totalvisitors=\"0\" totalpages=\"0\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<visitor "), std::string::npos);
    const std::string rejects = test::ReadFile(dir.File("skipped.txt"));
    EXPECT_NE(rejects.find(":1: outside the time range: 192.0.2.10 - - [14/Mar/2026:09:12:01 +0100]"),
              std::string::npos)
        << rejects;

    // The sample's first second, on its own clock and in UTC: one line each.
    run = Corvantis("convert --until=2026-03-14T09:12:01 '" + kSample + "' out.xml");
    // An --until at the sample's first second keeps only its first line: 15 read = 1 converted + 1
    // without a closing bracket + 13 outside the range.
    EXPECT_NE(run.err.find("15 lines read, 1 converted, 14 skipped (1 no closing bracket, 13 outside the time range)"),
              std::string::npos)
        << run.err;
    run = Corvantis("convert --until=2026-03-14T08:12:01Z '" + kSample + "' out.xml");
    // The same instant written in UTC must also keep exactly one line.
    EXPECT_NE(run.err.find("1 converted"), std::string::npos) << run.err;
}

// Each option of the time range and of robots is named wherever a user
// looks for it: --help, the manual, the completion and the README.
TEST_F(CommandLineTest, HelpManualCompletionAndReadmeNameTheFilterOptions) {
    const RunResult help = Corvantis("convert --help");
    const std::string manual = test::ReadFile(std::string(CORVANTIS_SOURCE_DIR) + "/res/corvantis.1.in");
    const std::string completion = test::ReadFile(std::string(CORVANTIS_SOURCE_DIR) + "/res/corvantis.bash-completion");
    const std::string readme = test::ReadFile(std::string(CORVANTIS_SOURCE_DIR) + "/README.md");
    // Each option is looked for in four places: --help with '--', the roff manual source with
    // every hyphen written as '\-', the completion script after a space, and the README.
    for (const std::string option : {"since=", "until=", "exclude-robots"}) {
        SCOPED_TRACE(option);
        std::string inManual;
        // Escapes hyphens as roff writes them, so exclude-robots becomes exclude\-robots.
        for (const char c : option) inManual += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(help.out.find("--" + option), std::string::npos);
        EXPECT_NE(manual.find("\\-\\-" + inManual), std::string::npos);
        EXPECT_NE(completion.find(" --" + option), std::string::npos);
        EXPECT_NE(readme.find("--" + option), std::string::npos);
    }
}

// The named formats are listed wherever a user looks for them.
TEST_F(CommandLineTest, HelpManualAndCompletionListTheNamedFormats) {
    const RunResult help = Corvantis("convert --help");
    const std::string manual = test::ReadFile(std::string(CORVANTIS_SOURCE_DIR) + "/res/corvantis.1.in");
    const std::string completion = test::ReadFile(std::string(CORVANTIS_SOURCE_DIR) + "/res/corvantis.bash-completion");
    const std::string readme = test::ReadFile(std::string(CORVANTIS_SOURCE_DIR) + "/README.md");
    std::string names;
    // Each named format must appear in --help as an indented name followed by its format string,
    // in the manual on a .B line, and in the README in backquotes.
    for (const NamedLogFormat& format : kNamedLogFormats) {
        SCOPED_TRACE(format.name);
        EXPECT_NE(help.out.find("  " + std::string(format.name) + " "), std::string::npos);
        EXPECT_NE(help.out.find(format.formatString), std::string::npos);
        EXPECT_NE(manual.find(".B " + std::string(format.name) + "\n"), std::string::npos);
        EXPECT_NE(readme.find("`" + std::string(format.name) + "`"), std::string::npos);
        names += (names.empty() ? "" : " ") + std::string(format.name);
    }
    // The names joined by single spaces, in table order, must be the completion's word list for
    // convert --log-format, so changing the table means changing the completion too.
    EXPECT_NE(completion.find("[convert --log-format]='" + names + "'"), std::string::npos) << completion;
}

TEST_F(CommandLineTest, SourceDateEpochFixesTheCreationTime) {
    struct Case {
        const char* epoch;
        int status;
        const char* created;
    };
    // The creation time is written in UTC whatever TZ says, as epoch 0 shows. Text, trailing
    // characters and negative values are usage errors (status 2) that write no XML log.
    const Case cases[] = {
        {"0", 0, "created=\"01/01/1970 00:00:00\""},
        {"1112277960", 0, "created=\"03/31/2005 14:06:00\""},
        {"soon", 2, nullptr},
        {"12x", 2, nullptr},
        {"-5", 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.epoch);
        // Removing out.xml first lets the failing rows show that no output was written.
        std::filesystem::remove(dir.File("out.xml"));
        RunResult run = Corvantis("convert -q '" + kSample + "' out.xml", "TZ=Asia/Tokyo", c.epoch);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.created) {
            EXPECT_NE(test::ReadFile(dir.File("out.xml")).find(c.created), std::string::npos);
        } else {
            EXPECT_EQ(run.err.rfind("corvantis: SOURCE_DATE_EPOCH: not a valid time", 0), 0u) << run.err;
            EXPECT_FALSE(std::filesystem::exists(dir.File("out.xml")));
        }
    }
}

TEST_F(CommandLineTest, FileErrorsExitWithOneAndNameTheFile) {
    test::WriteFile(dir.File("bad.xml"), "<dataroot><visitor></dataroot>");
    test::WriteFile(dir.File("other.xml"), "<html/>");
    test::WriteFile(dir.File("access.log"), "x\n");
    struct Case {
        const char* args;
        const char* message;
    };
    // Each message names the file right after the program name, with status 1. Converting a file
    // onto itself is refused, and analyze requires a dataroot element.
    const Case cases[] = {
        {"convert missing.log out.xml", "corvantis: missing.log: No such file or directory\n"},
        {"convert access.log access.log", "corvantis: access.log: output is the source file itself\n"},
        {"convert . out.xml", "corvantis: .: Is a directory\n"},
        {"analyze missing.xml", "corvantis: missing.xml: No such file or directory\n"},
        {"analyze .", "corvantis: .: Is a directory\n"},
        {"analyze other.xml", "corvantis: other.xml: not an XML log: no dataroot element\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult run = Corvantis(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
    // bad.xml has a dataroot with an unclosed visitor; only the file-name prefix of the message is
    // fixed.
    RunResult run = Corvantis("analyze bad.xml");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("corvantis: bad.xml: ", 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.xml")));
}

TEST_F(CommandLineTest, FailedSaveKeepsThePreviousOutput) {
    std::string log;
    const std::string line = test::ReadFile(kSample);
    // The whole sample repeated 200 times, enough for the save to exceed the file-size limit set
    // below.
    for (int i = 0; i < 200; ++i) log += line;
    test::WriteFile(dir.File("big.log"), log);
    test::WriteFile(dir.File("out.xml"), "previous");
    // A file-size limit of a few KB makes the save's writes fail; the signal
    // it raises is ignored so the write reports the error instead.
    RunResult run = Corvantis("convert -q big.log out.xml", "trap '' XFSZ; ulimit -f 8;");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("corvantis: ", 0), 0u);
    EXPECT_NE(run.err.find("out.xml"), std::string::npos) << run.err;
    // The failed save must leave out.xml exactly as it was.
    EXPECT_EQ(test::ReadFile(dir.File("out.xml")), "previous");
}

TEST_F(CommandLineTest, AnalysisToAFullDeviceIsAnError) {
    std::filesystem::copy_file(kData + "/sample.xml", dir.File("sample.xml"));
    RunResult run = Corvantis("analyze sample.xml", "", "1112277960", "/dev/full");
    EXPECT_EQ(run.status, 1);
    // After the stream name comes the system's error text for a full device.
    EXPECT_EQ(run.err, "corvantis: standard output: No space left on device\n");
}

TEST(ProgressLine, RendersShareSpeedAndTimeLeft) {
    using std::chrono::duration;
    // 50 MB of 200 MB in 0.5 s gives 25.0% and 100.0 MB/s, so a MB is 10^6 bytes. The remaining
    // 150 MB at that speed takes 1.5 s, shown as 0:02.
    EXPECT_EQ(ProgressLine::Render(50'000'000, 200'000'000, duration<double>(0.5)), " 25.0%  100.0 MB/s  0:02 left");
    // Nothing read in no time gives 0.0 MB/s, and with no rate the time left is shown as --:--.
    EXPECT_EQ(ProgressLine::Render(0, 100, duration<double>(0)), "  0.0%  0.0 MB/s  --:-- left");
    // A total of 0 drops the share and time left: only the bytes read and the speed, 3 MB over 2 s
    // = 1.5 MB/s.
    EXPECT_EQ(ProgressLine::Render(3'000'000, 0, duration<double>(2)), "3.0 MB read  1.5 MB/s");
    // 1 kB read in 1 s shows 0.0% and 0.0 MB/s after rounding, but the time left uses the exact
    // rate: 7,999,000 bytes at 1,000 B/s is 7999 s = 2:13:19.
    EXPECT_EQ(ProgressLine::Render(1'000, 8'000'000, duration<double>(1)), "  0.0%  0.0 MB/s  2:13:19 left");
}

// --local-time writes the standard offset of the zone TZ names. A name the
// C library does not know (it would quietly use UTC) is warned about before
// anything is converted; the zero offset is written "-0000", as the log
// format has it.
TEST_F(CommandLineTest, LocalTimeInEachZoneAndAWarningForAnUnknownOne) {
    test::WriteFile(dir.File("one.log"),
                    "10.0.0.1 - - [11/Dec/2026:12:00:00 +0000] \"GET / HTTP/1.1\" 200 1 \"-\" \"agent\"\n");
    const std::string warning = "names no time zone known here; --local-time writes UTC (-0000)\n";
    struct Case {
        std::string tz;
        const char* date;
        bool warned;
        const char* zoneFile;  // the tzdata file the row needs, if any
    };
    // An empty TZ, POSIX rule strings, a leading ':' and absolute zone file paths are accepted.
    // Misspelled or unknown names fall back to UTC with a warning.
    const Case cases[] = {
        {"UTC", "11/Dec/2026:12:00:00 -0000", false, nullptr},
        {"", "11/Dec/2026:12:00:00 -0000", false, nullptr},
        {"Asia/Kolkata", "11/Dec/2026:17:30:00 +0530", false, "Asia/Kolkata"},
        {"America/St_Johns", "11/Dec/2026:08:30:00 -0330", false, "America/St_Johns"},
        {":Europe/Paris", "11/Dec/2026:13:00:00 +0100", false, "Europe/Paris"},
        {"/usr/share/zoneinfo/Asia/Tokyo", "11/Dec/2026:21:00:00 +0900", false, "Asia/Tokyo"},
        {"EST5EDT", "11/Dec/2026:07:00:00 -0500", false, nullptr},
        {"<+0330>-3:30", "11/Dec/2026:15:30:00 +0330", false, nullptr},
        {"Europe/Pari", "11/Dec/2026:12:00:00 -0000", true, nullptr},
        {"Nowhere", "11/Dec/2026:12:00:00 -0000", true, nullptr},
        {"/no/such/zone", "11/Dec/2026:12:00:00 -0000", true, nullptr},
        {":Nowhere/Atlantis", "11/Dec/2026:12:00:00 -0000", true, nullptr},
    };
    // Rows whose zone file is missing are skipped, and count as a failure only when CI is "true".
    const char* ci = std::getenv("CI");
    for (const auto& c : cases) {
        SCOPED_TRACE("TZ=" + c.tz);
        if (c.zoneFile != nullptr && !std::filesystem::exists(std::string("/usr/share/zoneinfo/") + c.zoneFile)) {
            if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << "tzdata lacks " << c.zoneFile;
            continue;
        }
        // TZ is single-quoted so values with '<', ':' or '/' reach the program unchanged.
        const RunResult run = Corvantis("convert -q --local-time one.log out.xml", "TZ='" + c.tz + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(test::ReadFile(dir.File("out.xml")).find(std::string("date=\"") + c.date + "\""), std::string::npos);
        // The warning quotes TZ as given, so an unknown name shows exactly as it was typed.
        EXPECT_EQ(run.err, c.warned ? "corvantis: warning: TZ=" + c.tz + " " + warning : "");
        // Without --local-time the zone plays no part and nothing is said.
        EXPECT_EQ(Corvantis("convert -q one.log out.xml", "TZ='" + c.tz + "'").err, "");
    }
}

// `corvantis` alone, or with one file to open, starts the window program;
// a copy of the command line without one beside it says where the window
// comes from, and a file is never taken for a command.
TEST_F(CommandLineTest, NoCommandOrOneFileIsForTheWindowProgram) {
    test::WriteFile(dir.File("access.log"), SampleLines(1, 2));
    // A copy of the executable placed in the scratch folder as ./alone, with owner execute
    // permission added so it can run from there.
    const std::string alone = dir.File("alone");
    std::filesystem::copy_file(kExe, alone);
    std::filesystem::permissions(alone, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    struct Case {
        std::string command;
        int status;
        const char* err;
    };
    const std::string quoted = "'" + kExe + "'";
    // Only a single existing regular file is taken as a file to open; a missing file, a directory
    // or two arguments are unknown commands. These rows bypass the Corvantis helper, so
    // SOURCE_DATE_EPOCH is not set.
    const Case cases[] = {
        {"./alone", 2, "corvantis: no command given (the window comes with the corvantis-gui package)\n"},
        {"./alone access.log", 2,
         "corvantis: 'access.log' is a file, not a command; the window that opens files comes with the "
         "corvantis-gui package\n"},
        {"./alone missing.log", 2, "corvantis: unknown command 'missing.log'\n"},
        {"./alone .", 2, "corvantis: unknown command '.'\n"},
        {quoted + " access.log access.log", 2, "corvantis: unknown command 'access.log'\n"},
#ifdef CORVANTIS_WITH_GUI
        {"env -u DISPLAY -u WAYLAND_DISPLAY " + quoted + " access.log", 1,
         "corvantis: no display could be opened; `corvantis --help` lists the commands that need none\n"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string command = "cd '" + dir.Path().string() + "' && " + c.command + " >stdout 2>stderr";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
        const std::string err = test::ReadFile(dir.File("stderr"));
        // Compares only the first line of standard error, newline included; if no newline is
        // written, find gives npos, npos + 1 wraps to 0, and the compared text is "".
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.err);
        EXPECT_EQ(test::ReadFile(dir.File("stdout")), "");
    }
}

#ifdef CORVANTIS_WITH_GUI
TEST_F(CommandLineTest, TheWindowWithoutADisplaySaysSoInOneLineAndExitsWithOne) {
    // env removes DISPLAY and WAYLAND_DISPLAY, and the empty argument list starts the window,
    // which must fail with this single line and status 1.
    RunResult run = Corvantis("", "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "corvantis: no display could be opened; `corvantis --help` lists the commands that need none\n");
    EXPECT_EQ(run.out, "");
}
#endif

}  // namespace
}  // namespace corvantis
