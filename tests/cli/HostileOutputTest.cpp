// The command line against outputs turned against the user and against
// interruption: the real executable, in a scratch folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"

namespace corvantis {
namespace {

namespace fs = std::filesystem;
using test::Entries;

// kGolden is the document expected from converting kSample. The tests compare it with what the run
// prints when the output named is /dev/stdout.
const std::string kExe = CORVANTIS_EXE;
const std::string kSample = std::string(CORVANTIS_SOURCE_DIR) + "/samples/access.log";
const std::string kGolden = std::string(CORVANTIS_TEST_DATA_DIR) + "/sample.xml";

// A status of -1 stands for a run that did not exit normally. It can never equal the exit codes
// the rows expect, so a crash fails the test.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// `corvantis convert -q SAMPLE OUTPUT` in `folder`, given up after 20 s.
RunResult ConvertSampleTo(const test::TempDir& folder, const std::string& output) {
    // The command runs inside the folder so that relative output names such as "fifo" resolve
    // there. SOURCE_DATE_EPOCH pins the time written into the document, so that the output can
    // match kGolden byte for byte. timeout ends a run that would otherwise block, for example on a
    // pipe nobody reads; timeout then exits with its own status, which no row expects.
    const std::string command = "cd '" + folder.Path().string() + "' && SOURCE_DATE_EPOCH=1112277960 timeout 20 '" +
                                kExe + "' convert -q '" + kSample + "' '" + output + "' >stdout 2>stderr";
    RunResult run;
    const int raw = std::system(command.c_str());
    // std::system returns the shell's wait status, so it is decoded here. A shell killed by a
    // signal gives -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // The capture files "stdout" and "stderr" are created in the test folder itself, next to the
    // outputs under test.
    run.out = test::ReadFile(folder.File("stdout"));
    run.err = test::ReadFile(folder.File("stderr"));
    return run;
}

// Each output that is not a regular file must be handled without blocking and without being
// replaced: a pipe is refused, device files that accept writes are written, and a block device is
// refused.
TEST(HostileOutputTest, OutputsThatAreNotRegularFiles) {
    test::TempDir dir;
    // The pipe never gets a reader, so a run that opened it for writing in the usual blocking way
    // would hang until timeout killed it.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    // Creating a block device needs root, so that row only exists when the test runs as root.
    if (root) {
        ASSERT_EQ(::mknod(dir.File("block").c_str(), S_IFBLK | 0600, ::makedev(7, 0)), 0);
    }
    struct Row {
        std::string output;
        int status;
        std::string err;
        bool goldenOnStdout;
    };
    // /dev/null takes the document silently. /dev/stdout is the shell's redirection to the
    // "stdout" file, so the golden document must appear there.
    std::vector<Row> rows = {
        {"fifo", 1, "corvantis: Cannot save fifo: no reader on the pipe\n", false},
        {"/dev/null", 0, "", false},
        {"/dev/stdout", 0, "", true},
    };
    if (root) rows.push_back({"block", 1, "corvantis: Cannot save block: a block device is never written\n", false});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.output);
        const RunResult run = ConvertSampleTo(dir, row.output);
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.err, row.err);
        // Every row except /dev/stdout expects nothing on standard output, because -q is given.
        EXPECT_EQ(run.out, row.goldenOnStdout ? test::ReadFile(kGolden) : "");
    }
    // The pipe must still be a pipe after its row. This shows the run did not swap a regular file
    // into its place.
    EXPECT_EQ(fs::status(dir.File("fifo")).type(), fs::file_type::fifo);
}

// Another user's link in a shared sticky folder (the shared temporary folder's
// situation), pointing at a file of root's: refused, the file untouched.
TEST(HostileOutputTest, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    // lchown to a uid other than root's is only allowed for root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    test::TempDir dir;
    const std::string shared = dir.File("shared");
    // mkdir applies the umask. The chmod that follows makes the world-writable and sticky mode
    // 01777 exact.
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    test::WriteFile(dir.File("victim"), "root's file\n");
    ASSERT_EQ(::symlink(dir.File("victim").c_str(), (shared + "/out.xml").c_str()), 0);
    // lchown changes the owner of the link itself, not of the victim file it points to.
    ASSERT_EQ(::lchown((shared + "/out.xml").c_str(), 65534, 65534), 0);

    const RunResult run = ConvertSampleTo(dir, "shared/out.xml");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err,
        "corvantis: Cannot save shared/out.xml: not following a link that another user owns in a shared folder\n");
    // The victim keeps its text, and the shared folder holds only the link. No temporary file may
    // be left there either.
    EXPECT_EQ(test::ReadFile(dir.File("victim")), "root's file\n");
    EXPECT_EQ(Entries(shared), std::vector<std::string>{"out.xml"});
}

// The output's name turned into a link to a source while the run reads:
// the second source is a pipe, and the moment the run opens it for reading is
// the known point where the link is planted.
TEST(HostileOutputTest, OutputTurnedIntoALinkToASourceDuringTheRunIsRefused) {
    // Race test: the run first reads a regular source, then blocks on a pipe source. That gap is
    // used to swap the output for a link to the first source.
    test::TempDir dir;
    const std::string sample = test::ReadFile(kSample);
    test::WriteFile(dir.File("source.log"), sample);
    test::WriteFile(dir.File("out.xml"), "previous\n");
    // Opening a pipe for reading blocks until a writer arrives. The run therefore stops at this
    // second source until the parent opens it.
    ASSERT_EQ(::mkfifo(dir.File("more.log").c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes 20 and 21 mark a failed chdir or exec. Neither equals the 1 expected from the
        // run.
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(20);
        const int err = ::open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        ::execl(kExe.c_str(), kExe.c_str(), "convert", "-q", "source.log", "more.log", "out.xml",
                static_cast<char*>(nullptr));
        ::_exit(21);
    }
    // A writer's open succeeds once the run has opened the pipe to read it.
    int writer = -1;
    // A non-blocking open for writing fails while the pipe has no reader. The loop polls 2000
    // times at 5 ms, about 10 s, until the run has reached the pipe.
    for (int i = 0; i < 2000 && writer < 0; ++i) {
        writer = ::open(dir.File("more.log").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(writer, 0) << "the run never opened the pipe";
    if (writer >= 0) {
        // The output was a regular file when the run began. It is now replaced by a relative link
        // to source.log, before anything is saved.
        ASSERT_EQ(::unlink(dir.File("out.xml").c_str()), 0);
        ASSERT_EQ(::symlink("source.log", dir.File("out.xml").c_str()), 0);
        // Feeding one whole line and then closing gives the run an end of input and a document to
        // save.
        const std::string line = sample.substr(0, sample.find('\n') + 1);
        EXPECT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(writer);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The run must notice at save time that out.xml now leads to source.log, and refuse rather
    // than overwrite the source.
    EXPECT_EQ(test::ReadFile(dir.File("stderr")), "corvantis: Cannot save out.xml: output is the source file itself\n");
    EXPECT_EQ(test::ReadFile(dir.File("source.log")), sample);
}

// True once `pid` is blocked reading its standard input: past start-up, in
// the middle of the conversion.
bool WaitUntilReadingStandardInput(pid_t pid) {
    // The first line of /proc/PID/syscall starts with the number of the call the process waits in,
    // followed by its arguments in hex. "read 0x0 " means a read on descriptor 0. If the file
    // cannot be read, the text stays empty and the function gives up after about 10 s.
    const std::string blocked = std::to_string(SYS_read) + " 0x0 ";
    for (int i = 0; i < 2000; ++i) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
        std::string text;
        std::getline(in, text);
        if (text.rfind(blocked, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(HostileOutputTest, SignalsEndTheRunWithTheirStatusAndKeepTheOldOutput) {
    // Both signals are tried, each with a fresh folder, pipe and child.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        test::TempDir dir;
        test::WriteFile(dir.File("out.xml"), "previous\n");
        int input[2];
        ASSERT_EQ(::pipe(input), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::close(input[0]);
            ::close(input[1]);
            if (::chdir(dir.Path().c_str()) != 0) ::_exit(20);
            ::execl(kExe.c_str(), kExe.c_str(), "convert", "-q", "-", "out.xml", static_cast<char*>(nullptr));
            ::_exit(21);
        }
        ::close(input[0]);
        // Only part of the sample is sent, so the run is in the middle of converting, waiting for
        // more input, when the signal arrives.
        const std::string half = test::ReadFile(kSample).substr(0, 2000);
        ASSERT_EQ(::write(input[1], half.data(), half.size()), static_cast<ssize_t>(half.size()));
        const bool reading = WaitUntilReadingStandardInput(child);
        // The signal is sent only while the run blocks in the read, so it lands after start-up.
        // Closing the write end lets a run that was never seen reading end by itself.
        if (reading) ::kill(child, signal);
        ::close(input[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (!reading) GTEST_SKIP() << "cannot see where the process waits (/proc/PID/syscall)";
        // The run must catch the signal and exit with 128 plus its number, rather than die from
        // it. For example SIGINT (2) gives 130 and SIGTERM (15) gives 143.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(test::ReadFile(dir.File("out.xml")), "previous\n");
        // Only the old out.xml remains, unchanged, with no temporary file beside it.
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"out.xml"});
    }
}

}  // namespace
}  // namespace corvantis
