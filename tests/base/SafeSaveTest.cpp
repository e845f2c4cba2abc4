// The save under attack: names turned against the user, outputs that are not
// regular files, and a race or a signal at a known moment of the save, each
// caused on purpose in a forked process.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/CleanupOnSignal.h"
#include "base/Error.h"
#include "base/SafeSave.h"

namespace corvantis {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::ReadFile;
using test::WriteFile;

constexpr uid_t kOtherUser = 65534;  // nobody

// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
// after a failed stat the zeroed status still gives an identity.
FileIdentity IdentityOfPath(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return IdentityOf(status);
}

// Saves `content` to `path`; the error text, or "" on success.
std::string Save(const std::string& path, const std::string& content, SaveOptions options = {}) {
    // An Error thrown by the constructor, Write or Commit becomes its message, so a refused save
    // is checked as a string.
    try {
        SafeFileWriter out(path, std::move(options));
        out.Write(content);
        out.Commit();
        return "";
    } catch (const Error& error) {
        return error.what();
    }
}

// A save in a forked child that stops just before its final check and
// rename, tells the parent, and goes on when the parent has done its part.
// The child's exit code: 0 saved, 1 refused (message on the pipe), else a
// harness failure.
class PausedSave {
public:
    // toParent carries the pause byte 'p' and then any error text, and toChild carries the byte
    // that lets the child continue. Each side closes the ends it does not use, so a read sees end
    // of file once the other side is done.
    PausedSave(const std::string& path, const std::string& content, std::vector<FileIdentity> sources,
               bool handleSignals = false) {
        int toParent[2], toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) throw std::runtime_error("pipe");
        m_child = ::fork();
        if (m_child < 0) throw std::runtime_error("fork");
        if (m_child == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            // The cleanup handlers go into the child only, so the test process keeps its own
            // signal handling.
            if (handleSignals) InstallCleanupSignalHandlers();
            SaveOptions options;
            options.sources = std::move(sources);
            // The hook runs inside Commit just before the final check and rename, and the child
            // blocks there until the parent writes. Exit codes 20 and 21 mark harness failures, so
            // they cannot be mistaken for 0 or 1.
            options.beforeReplace = [&] {
                char byte = 'p';
                if (::write(toParent[1], &byte, 1) != 1 || ::read(toChild[0], &byte, 1) != 1) ::_exit(20);
            };
            const std::string error = Save(path, content, std::move(options));
            // ::_exit ends the forked child without running the gtest state and exit handlers it
            // copied from the parent.
            if (!error.empty() && ::write(toParent[1], error.data(), error.size()) < 0) ::_exit(21);
            ::_exit(error.empty() ? 0 : 1);
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        m_fromChild = toParent[0];
        m_toChild = toChild[1];
    }
    // Kills and reaps a child that Finish never waited for, for example when an ASSERT ended the
    // test early, so no child stays paused on its pipe.
    ~PausedSave() {
        ::close(m_fromChild);
        ::close(m_toChild);
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }
    PausedSave(const PausedSave&) = delete;
    PausedSave& operator=(const PausedSave&) = delete;

    // True once the child has written everything and waits before the rename.
    bool WaitUntilPaused() {
        char byte = 0;
        return ::read(m_fromChild, &byte, 1) == 1 && byte == 'p';
    }
    pid_t Child() const { return m_child; }
    // Lets the child go on; its wait status and what it reported.
    int Finish(std::string& message) {
        // After the go byte the write end is closed and set to -1, so the destructor's close does
        // nothing with it.
        char byte = 'g';
        (void)!::write(m_toChild, &byte, 1);
        ::close(m_toChild);
        m_toChild = -1;
        int status = 0;
        ::waitpid(m_child, &status, 0);
        m_child = -1;
        char buffer[512];
        ssize_t n;
        // The child has exited, so its write end is closed and this loop ends at end of file.
        while ((n = ::read(m_fromChild, buffer, sizeof buffer)) > 0)
            message.append(buffer, static_cast<std::size_t>(n));
        // This is the raw wait status; callers decode it with WIFEXITED and WEXITSTATUS.
        return status;
    }

private:
    // -1 means no child is waiting to be reaped, the value Finish leaves.
    pid_t m_child = -1;
    int m_fromChild = -1;
    int m_toChild = -1;
};

TEST(SafeSaveTest, TheSourceIsNeverReplacedEvenWhenTheNameChangesDuringTheSave) {
    struct Attack {
        const char* name;
        // Turns out.xml into something pointing at source.log.
        std::function<void(const test::TempDir&)> plant;
        bool saved;  // a symbolic link is replaced itself, which harms nothing
    };
    const Attack attacks[] = {
        {"hard link to the source",
         [](const test::TempDir& dir) {
             // Linking and then renaming replaces out.xml in one step with a second name for the
             // source's inode.
             ASSERT_EQ(::link(dir.File("source.log").c_str(), dir.File("planted").c_str()), 0);
             ASSERT_EQ(::rename(dir.File("planted").c_str(), dir.File("out.xml").c_str()), 0);
         },
         false},
        {"the source renamed onto the output",
         [](const test::TempDir& dir) {
             // Afterwards out.xml is the source's inode and source.log names the same inode again
             // through keep.log.
             ASSERT_EQ(::link(dir.File("source.log").c_str(), dir.File("keep.log").c_str()), 0);
             ASSERT_EQ(::rename(dir.File("source.log").c_str(), dir.File("out.xml").c_str()), 0);
             ASSERT_EQ(::rename(dir.File("keep.log").c_str(), dir.File("source.log").c_str()), 0);
         },
         false},
        {"symbolic link to the source",
         [](const test::TempDir& dir) {
             // Here out.xml becomes a symbolic link pointing at source.log.
             ASSERT_EQ(::unlink(dir.File("out.xml").c_str()), 0);
             ASSERT_EQ(::symlink(dir.File("source.log").c_str(), dir.File("out.xml").c_str()), 0);
         },
         true},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        test::TempDir dir;
        WriteFile(dir.File("source.log"), "the source log\n");
        WriteFile(dir.File("out.xml"), "previous\n");
        // The source's identity is read before the pause, and the child checks the output against
        // it after the parent has changed the names.
        PausedSave save(dir.File("out.xml"), "<new/>\n", {IdentityOfPath(dir.File("source.log"))});
        ASSERT_TRUE(save.WaitUntilPaused());
        attack.plant(dir);
        std::string message;
        const int status = save.Finish(message);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), attack.saved ? 0 : 1) << message;
        EXPECT_EQ(ReadFile(dir.File("source.log")), "the source log\n");
        if (attack.saved) {
            EXPECT_FALSE(fs::is_symlink(dir.File("out.xml")));
            EXPECT_EQ(ReadFile(dir.File("out.xml")), "<new/>\n");
        } else {
            EXPECT_EQ(message, "Cannot save " + dir.File("out.xml") + ": output is the source file itself");
        }
        // Only the two names remain, so the save also removed its temporary file, whether it was
        // refused or committed.
        EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"out.xml", "source.log"}));
    }
}

TEST(SafeSaveTest, ASignalDuringTheSaveRemovesTheTemporaryFileAndKeepsTheOldOutput) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        test::TempDir dir;
        WriteFile(dir.File("out.xml"), "previous\n");
        // The 3 MiB content and handleSignals make the child install the cleanup handlers before
        // it writes the temporary file.
        PausedSave save(dir.File("out.xml"), std::string(3 << 20, 'x'), {}, true);
        ASSERT_TRUE(save.WaitUntilPaused());
        EXPECT_EQ(Entries(dir.Path()).size(), 2u);  // the temporary file is there
        ASSERT_EQ(::kill(save.Child(), signal), 0);
        std::string message;
        const int status = save.Finish(message);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        // The child exits with 128 plus the signal number, for example 143 for SIGTERM (15), which
        // shows the handler removed the file and exited. A child killed by the signal fails the
        // WIFEXITED check above.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(ReadFile(dir.File("out.xml")), "previous\n");
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"out.xml"});
    }
}

TEST(SafeSaveTest, OutputsThatAreNotRegularFiles) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    // Creating the block device needs root, so that row is added only when running as root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod(dir.File("block").c_str(), S_IFBLK | 0600, ::makedev(7, 0)), 0);
    }
    struct Row {
        std::string path;
        std::string error;  // "" when written
    };
    // The FIFO has no reader and is refused; /dev/null accepts the data; /dev/full fails on the
    // write with the system's no-space text.
    std::vector<Row> rows = {
        {dir.File("fifo"), "Cannot save " + dir.File("fifo") + ": no reader on the pipe"},
        {"/dev/null", ""},
        {"/dev/full", "Cannot save /dev/full: No space left on device"},
    };
    if (root) {
        rows.push_back({dir.File("block"), "Cannot save " + dir.File("block") + ": a block device is never written"});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Save(row.path, "<r/>\n"), row.error);
        // The ten-second bound fails the row if a save, the FIFO above all, waits long before it
        // returns.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    // The special files are still there and were not replaced by regular files.
    EXPECT_EQ(fs::status(dir.File("fifo")).type(), fs::file_type::fifo);
    if (root) {
        EXPECT_EQ(fs::status(dir.File("block")).type(), fs::file_type::block);
    }
}

TEST(SafeSaveTest, StandardOutputByNameIsWrittenInPlace) {
    test::TempDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child's standard output becomes the pipe, so /dev/stdout names the pipe's write end. The
    // parent reads until end of file, which arrives once the child has exited and every write end
    // is closed.
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::_exit(Save("/dev/stdout", "<r/>\n").empty() ? 0 : 1);
    }
    ::close(fds[1]);
    std::string received;
    char buffer[64];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(received, "<r/>\n");
}

// The kernel's rule for links in a world-writable sticky folder: a link is
// followed only when its owner is the caller or the folder's owner.
TEST(SafeSaveTest, LinksInASharedStickyFolderAreFollowedOnlyByTheKernelsRule) {
    // Giving files and links to another uid with chown and lchown needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    struct Row {
        const char* name;
        uid_t folderOwner;
        uid_t linkOwner;
        mode_t folderMode;
        bool followed;
    };
    // Only another user's link in a sticky, world-writable folder is refused. The last two rows
    // drop one of those two conditions each.
    const Row rows[] = {
        {"another user's link in a shared folder", 0, kOtherUser, 01777, false},
        {"the caller's own link", 0, 0, 01777, true},
        {"the folder owner's link", kOtherUser, kOtherUser, 01777, true},
        {"a folder that is not sticky", 0, kOtherUser, 0777, true},
        {"a sticky folder that is not world-writable", 0, kOtherUser, 01775, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir dir;
        const std::string shared = dir.File("shared");
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        // mkdir's 0700 is replaced by the row's mode, and the folder's owner comes from the row.
        ASSERT_EQ(::chown(shared.c_str(), row.folderOwner, 0), 0);
        ASSERT_EQ(::chmod(shared.c_str(), row.folderMode), 0);
        const std::string victim = dir.File("victim");
        WriteFile(victim, "root's file\n");
        const std::string link = shared + "/out.xml";
        ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
        // lchown changes the owner of the link itself, not of the file it points to.
        ASSERT_EQ(::lchown(link.c_str(), row.linkOwner, 0), 0);

        const std::string error = Save(link, "<new/>\n");
        if (row.followed) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(ReadFile(victim), "<new/>\n");
            // Following the link writes the target through it, and out.xml stays a link.
            EXPECT_TRUE(fs::is_symlink(link));
        } else {
            EXPECT_EQ(error,
                      "Cannot save " + link + ": not following a link that another user owns in a shared folder");
            EXPECT_EQ(ReadFile(victim), "root's file\n");
        }
        // Whether or not the link is followed, the shared folder holds only the link, with no
        // temporary file left behind.
        EXPECT_EQ(Entries(shared), std::vector<std::string>{"out.xml"});
    }
}

TEST(SafeSaveTest, TheRegistryRemovesOnlyWhatIsStillRegistered) {
    test::TempDir dir;
    WriteFile(dir.File("kept"), "k");
    WriteFile(dir.File("removed"), "r");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallCleanupSignalHandlers();
        // released is deregistered before the signal, while held is still registered when SIGTERM
        // is raised, so the handler deletes "removed" and leaves "kept".
        CleanupOnSignal released(AT_FDCWD, dir.File("kept"));
        released.Release();
        CleanupOnSignal held(AT_FDCWD, dir.File("removed"));
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace corvantis
