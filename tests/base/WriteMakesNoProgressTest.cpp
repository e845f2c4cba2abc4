// A write() that returns 0 (no progress, no error) must end the save with an
// error, not loop forever. No real file does that on demand, so this binary
// replaces write() for one chosen descriptor; every other write goes through.

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "base/Error.h"
#include "base/SafeSave.h"

namespace {
std::atomic<int> g_stalledFd{-1};  // test-only: the descriptor whose writes make no progress
}

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
    if (fd == g_stalledFd.load()) return 0;
    return ::syscall(SYS_write, fd, buffer, size);
}

namespace corvantis {
namespace {

TEST(WriteMakesNoProgressTest, TheSaveFailsInsteadOfLooping) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    g_stalledFd = fds[1];
    SafeFileWriter out = SafeFileWriter::ToDescriptor(fds[1], "standard output");
    out.Write("<r/>\n");
    try {
        out.Commit();
        ADD_FAILURE() << "a write that made no progress was taken for success";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot save standard output: the device accepts no more data");
    }
    g_stalledFd = -1;
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace corvantis
