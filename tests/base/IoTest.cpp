// The system-call layer: paths split, failures worded, files refused, and
// transfers that go on when a signal interrupts them.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "TestFiles.h"
#include "base/Fd.h"
#include "base/IoError.h"
#include "base/Path.h"

namespace corvantis {
namespace {

using namespace std::chrono_literals;

TEST(Path, SplitsAtTheLastSlash) {
    // A path with no slash has folder ".", a path whose only slash is the leading one has folder
    // "/", and a trailing slash leaves an empty name.
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } rows[] = {
        {"out.xml", ".", "out.xml"},  {"logs/out.xml", "logs", "out.xml"},
        {"/out.xml", "/", "out.xml"}, {"/a/b/out.xml", "/a/b", "out.xml"},
        {"logs/", "logs", ""},        {"", ".", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const PathParts parts = SplitPath(row.path);
        EXPECT_EQ(parts.folder, row.folder);
        EXPECT_EQ(parts.name, row.name);
    }
}

TEST(IoError, WordsEveryFailureAsSubjectAndReason) {
    // Standard errno values get the system's reason text, while the program's own codes, such as
    // kWriteMadeNoProgress, get their own wording after the same ": ".
    EXPECT_EQ(IoMessage("access.log", ENOENT), "access.log: No such file or directory");
    EXPECT_EQ(IoMessage("Cannot save out.xml", kWriteMadeNoProgress),
              "Cannot save out.xml: the device accepts no more data");
    EXPECT_EQ(IoMessage("out.xml", kOutputIsSource), "out.xml: output is the source file itself");
    // IoError wraps the same text in an Error whose code is ErrorCode::Io.
    const Error error = IoError("a.log", EISDIR);
    EXPECT_EQ(error.Code(), ErrorCode::Io);
    EXPECT_EQ(std::string(error.what()), "a.log: Is a directory");
}

TEST(IoError, ReadersRefuseWhatIsNotAFileTheyCanTake) {
    test::TempDir dir;
    test::WriteFile(dir.File("file"), "x");
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    // pipes says whether the reader accepts pipes, and refusal is the expected reason, empty when
    // the file is accepted. A FIFO is refused only when pipes are not accepted, /dev/null even
    // when they are, and a directory in both cases.
    const struct {
        std::string path;
        bool pipes;
        const char* refusal;
    } rows[] = {
        {dir.File("file"), false, ""},
        {dir.File("file"), true, ""},
        {dir.File("fifo"), true, ""},
        {dir.File("fifo"), false, "not a regular file"},
        {"/dev/null", true, "not a regular file or a pipe"},
        {dir.Path().string(), true, "Is a directory"},
        {dir.Path().string(), false, "Is a directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path + (row.pipes ? " (pipes taken)" : ""));
        struct stat status {};
        ASSERT_EQ(::stat(row.path.c_str(), &status), 0);
        EXPECT_EQ(InputRefusal(status, row.pipes), row.refusal);
    }
}

TEST(Fd, OwnsOneDescriptorAndClosesItOnce) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Fd reader(fds[0]);
    Fd writer(fds[1]);
    // The move leaves writer closed, so only moved owns the write end and writer's destructor has
    // nothing to close.
    Fd moved = std::move(writer);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(moved.Get(), fds[1]);
    // moved is closed here, so its destructor must not close fds[1] again.
    EXPECT_EQ(moved.Close(), 0);
    EXPECT_FALSE(moved.IsOpen());
    // The write end is closed: the reader sees the end at once.
    char byte = 0;
    EXPECT_EQ(ReadSome(reader.Get(), &byte, 1).count, 0u);
    // On failure OpenFile returns an Fd that is not open and leaves errno set for the caller to
    // read.
    EXPECT_FALSE(OpenFile("/nonexistent/file", O_RDONLY | O_CLOEXEC).IsOpen());
    EXPECT_EQ(errno, ENOENT);
}

TEST(Fd, ReadFullStopsOnlyAtTheEndAndReadFullAtLeavesTheOffset) {
    test::TempDir dir;
    test::WriteFile(dir.File("f"), "0123456789");
    const Fd file = OpenFile(dir.File("f"), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(file.IsOpen());
    std::string part(4, '\0');
    // Asking for 4 bytes at offset 8 of a 10-byte file returns 2 bytes, "89"; reaching the end
    // early is not a failure.
    IoResult got = ReadFullAt(file.Get(), part.data(), part.size(), 8);
    EXPECT_EQ(got.count, 2u);
    EXPECT_FALSE(got.Failed());
    EXPECT_EQ(part.substr(0, 2), "89");
    std::string all(16, '\0');
    // This plain read starts at offset 0, which shows ReadFullAt did not move the file offset;
    // asking for 16 bytes returns all 10.
    got = ReadFull(file.Get(), all.data(), all.size());
    EXPECT_EQ(all.substr(0, got.count), "0123456789");
    // A bad descriptor comes back as an error code in the result; no exception is thrown.
    got = ReadSome(-1, all.data(), all.size());
    EXPECT_EQ(got.error, EBADF);
}

std::atomic<int> g_interruptions{0};  // test-only: signals the handler took
// It has C linkage because it is passed to sigaction, and it only increments an atomic counter.
extern "C" void CountInterruption(int) {
    ++g_interruptions;
}

// A handler installed without SA_RESTART makes a blocked read or write fail
// with EINTR; the transfer must go on and move every byte.
TEST(Fd, TransfersGoOnWhenASignalInterruptsThem) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = CountInterruption;
    sigemptyset(&action.sa_mask);
    // sa_flags stays 0, so SA_RESTART is off; the previous action is kept so it can be restored at
    // the end.
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    // Each signal is aimed at this thread, which blocks in the transfer, so the blocked call
    // itself gets EINTR.
    const pthread_t self = ::pthread_self();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Fd reader(fds[0]);
    Fd writer(fds[1]);
    const std::string sent(1 << 20, 'x');  // far more than the pipe holds: the write blocks
    std::string received(sent.size(), '\0');
    IoResult read;
    std::thread other([&] {
        // The first wait lets the main thread block in WriteFull before the signal arrives, and
        // the second lets the handler run before the pipe is drained.
        std::this_thread::sleep_for(50ms);
        ::pthread_kill(self, SIGUSR1);
        std::this_thread::sleep_for(50ms);
        read = ReadFull(reader.Get(), received.data(), received.size());
    });
    // This call returns only once the other thread has read every byte, so it has to resume after
    // the interrupted write.
    const IoResult written = WriteFull(writer.Get(), sent.data(), sent.size());
    other.join();
    EXPECT_EQ(written.count, sent.size());
    EXPECT_FALSE(written.Failed());
    EXPECT_EQ(read.count, sent.size());
    EXPECT_EQ(received, sent);

    // Now the reader blocks on an empty pipe.
    std::thread late([&] {
        std::this_thread::sleep_for(50ms);
        ::pthread_kill(self, SIGUSR1);
        std::this_thread::sleep_for(50ms);
        WriteFull(writer.Get(), "abc", 3);
    });
    char bytes[3] = {};
    read = ReadFull(reader.Get(), bytes, 3);
    late.join();
    EXPECT_EQ(read.count, 3u);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    // Each pthread_kill adds one count.
    EXPECT_GE(g_interruptions.load(), 2);
    ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace corvantis
