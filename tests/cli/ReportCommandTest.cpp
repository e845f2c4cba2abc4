// `corvantis report` end to end: where the page goes, standard input and
// output, and the failures that must leave every file as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "ShellRun.h"
#include "TestFiles.h"

namespace corvantis {
namespace {

const std::string kExe = CORVANTIS_EXE;
const std::string kData = CORVANTIS_TEST_DATA_DIR;

// Each test gets a fresh folder holding a copy of sample.xml. The `dir` member is constructed
// before the constructor body copies into it.
class ReportCommand : public ::testing::Test {
protected:
    ReportCommand() { std::filesystem::copy_file(kData + "/sample.xml", dir.File("sample.xml")); }
    // The shell lines below write $C for the executable that RunShell is given, and run inside
    // `dir`.
    test::ShellRun Shell(const std::string& shell) { return test::RunShell(dir, kExe, shell); }

    test::TempDir dir;
};

TEST_F(ReportCommand, WritesThePageWhereItIsAsked) {
    const test::ShellRun toFile = Shell("$C report -o sample.html sample.xml");
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(toFile.err, "");
    const std::string page = test::ReadFile(dir.File("sample.html"));
    // rfind at position 0 checks that the page starts with the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<title>Report of sample.xml</title>"), std::string::npos);

    // Standard output, standard input, and "-" for either: the same page but
    // for the name it gives the log.
    const struct {
        const char* shell;
        const char* name;
    } cases[] = {
        {"$C report sample.xml", "sample.xml"},
        {"$C report --output=- sample.xml", "sample.xml"},
        {"$C report - <sample.xml", "standard input"},
        {"cat sample.xml | $C report -o - -", "standard input"},
        // A compressed XML log is read as analyze reads it.
        {"gzip -c sample.xml >sample.xml.gz && $C report sample.xml.gz", "sample.xml.gz"},
        {"gzip -c sample.xml | $C report -", "standard input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        const test::ShellRun run = Shell(c.shell);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string expected = page;
        // The expected page is built from the file version by renaming the log wherever it follows
        // "of " or ">". For example, "Report of sample.xml" becomes "Report of standard input".
        for (const std::string& around : {std::string("of "), std::string(">")}) {
            const std::string from = around + "sample.xml";
            const std::string to = around + c.name;
            // The search resumes after the inserted text, not at `at`. This matters when the new
            // name contains the old one: "sample.xml.gz" contains "sample.xml", and without the
            // skip the loop would never end.
            for (std::size_t at = 0; (at = expected.find(from, at)) != std::string::npos; at += to.size()) {
                expected.replace(at, from.size(), to);
            }
        }
        EXPECT_EQ(run.out, expected);
    }
}

// Every case must fail with exit status 1, print nothing on standard output, and change no file.
TEST_F(ReportCommand, FailsWithAClearMessageAndTouchesNothing) {
    ASSERT_EQ(::mkfifo(dir.File("pipe.xml").c_str(), 0600), 0);
    test::WriteFile(dir.File("other.xml"), "<other/>");
    // The document is cut short. Only the message's prefix is checked, since the rest comes from
    // the XML parser.
    test::WriteFile(dir.File("broken.xml"), "<dataroot><visitor>");
    test::WriteFile(dir.File("old.html"), "old");
    const struct {
        const char* shell;
        const char* err;
    } cases[] = {
        {"$C report missing.xml", "corvantis: missing.xml: No such file or directory\n"},
        {"$C report pipe.xml", "corvantis: pipe.xml: not a regular file\n"},
        {"$C report -o old.html other.xml", "corvantis: other.xml: not an XML log: no dataroot element\n"},
        {"$C report -o old.html broken.xml", "corvantis: broken.xml: "},
        {"$C report -o sample.xml sample.xml", "corvantis: Cannot save sample.xml: "},
        {"$C report -o sample.xml - <sample.xml", "corvantis: Cannot save sample.xml: "},
        {"$C report -o no/such/dir.html sample.xml", "corvantis: Cannot save no/such/dir.html: "},
        {"$C report - </dev/null", "corvantis: standard input: not an XML log: the document is empty\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        const test::ShellRun run = Shell(c.shell);
        EXPECT_EQ(run.status, 1);
        // Messages are matched by prefix, and each must end with a newline.
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        EXPECT_EQ(run.err.back(), '\n');
        EXPECT_EQ(run.out, "");
    }
    // After all cases, old.html and the copied sample.xml still hold exactly what they held
    // before.
    EXPECT_EQ(test::ReadFile(dir.File("old.html")), "old");
    EXPECT_EQ(test::ReadFile(dir.File("sample.xml")), test::ReadFile(kData + "/sample.xml"));
}

}  // namespace
}  // namespace corvantis
