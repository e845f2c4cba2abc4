// Loading and saving files: failures are reported with the file's name, and
// a save that fails never harms the file it was to replace.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/xml/XmlTestUtil.h"
#include "xml/XmlCursor.h"

namespace corvantis {
namespace {

namespace fs = std::filesystem;
using testing::Body;

// Reads every byte unchanged; a file that cannot be opened yields no bytes, giving an empty
// string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content; binary mode keeps line feeds exactly as given.
void WriteFile(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Keeps the permission bits plus setuid, setgid and sticky, so results compare directly with modes
// such as 0640. A failing stat is recorded as a test failure, not thrown.
mode_t PermissionsOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Each test gets a fresh, uniquely named folder under the test temp directory, removed with its
// contents afterwards.
class XmlFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the trailing X characters in place, so pattern holds the created
        // folder's name afterwards.
        std::string pattern = (fs::path(::testing::TempDir()) / "xmlfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A small document with some text to tell versions apart.
    void Build(CXmlCursor& cursor, std::string_view text) {
        // Sets v on the element the cursor stands on once r is added; the text lets a test tell a
        // new save from an earlier file.
        ASSERT_TRUE(cursor.AddElement("r"));
        ASSERT_TRUE(cursor.SetAttributeText(cursor.GetCurrentElement(), "v", text));
    }
    // Sorted names directly inside the test folder, so a test can see that a save left no
    // temporary or partial file beside its target.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Returning normally is a failure. A throw must carry code Io and a message naming both the
    // path and the system reason.
    void ExpectIoError(CXmlCursor& cursor, const fs::path& path, std::string_view reason) {
        try {
            cursor.SaveToFile(path);
            ADD_FAILURE() << "saved to " << path;
        } catch (const Error& error) {
            EXPECT_EQ(error.Code(), ErrorCode::Io);
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }

    fs::path m_dir;
};

// The lone byte 0xE9 must be stored as the UTF-8 pair C3 A9. The file must hold the declaration,
// the tree and a final line feed, with nothing else left in the folder.
TEST_F(XmlFileTest, SavedFileLoadsBack) {
    CXmlCursor cursor;
    Build(cursor, "caf\xe9");
    const fs::path path = m_dir / "out.xml";
    ASSERT_TRUE(cursor.SaveToFile(path));
    EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r v=\"caf\xc3\xa9\"/>\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"});

    CXmlCursor loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path)) << loaded.GetLastError();
    ASSERT_TRUE(loaded.FindElement("r"));
    EXPECT_EQ(loaded.GetAttributeText("v"), "caf\xc3\xa9");
}

// Every failed load returns false instead of throwing, names the path and reason in GetLastError,
// and leaves the cursor with an empty document.
TEST_F(XmlFileTest, LoadFailuresReturnFalseWithTheFileAndReason) {
    WriteFile(m_dir / "malformed.xml", "<r><a></r>");
    WriteFile(m_dir / "empty.xml", "");
    WriteFile(m_dir / "two-roots.xml", "<r/><s/>");
    {
        CXmlCursor cursor;
        Build(cursor, std::string(5000, 'x'));
        // The 5000-character attribute makes the file about 5 KB, so cutting it in half breaks off
        // inside the attribute value.
        ASSERT_TRUE(cursor.SaveToFile(m_dir / "whole.xml"));
        const std::string whole = ReadFile(m_dir / "whole.xml");
        WriteFile(m_dir / "truncated.xml", whole.substr(0, whole.size() / 2));
    }
    const struct {
        const char* file;
        const char* reason;
    } rows[] = {
        {"missing.xml", "No such file or directory"},
        {"malformed.xml", "mismatch"},
        {"empty.xml", "No document element"},
        {"two-roots.xml", "More than one root"},
        {"truncated.xml", "offset"},
        {"", "Is a directory"},  // the folder itself
        {"malformed.xml/x.xml", "Not a directory"},
    };
    // m_dir / "" ends in a separator and names the folder itself; "malformed.xml/x.xml" uses a
    // regular file as a folder.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = (m_dir / row.file).string();
        CXmlCursor cursor;
        // Giving the cursor a document first shows that a failed load clears it rather than
        // keeping the old tree.
        Build(cursor, "old");
        bool loaded = true;
        // loaded starts true, so a throw, which leaves it unchanged, also fails the check that
        // follows.
        EXPECT_NO_THROW(loaded = cursor.LoadFromFile(path));
        EXPECT_FALSE(loaded);
        EXPECT_NE(cursor.GetLastError().find(path), std::string::npos) << cursor.GetLastError();
        EXPECT_NE(cursor.GetLastError().find(row.reason), std::string::npos) << cursor.GetLastError();
        EXPECT_EQ(Body(cursor), "");
        EXPECT_FALSE(cursor.FindElement());
    }
}

// Covers a missing parent, a parent that is a file, and a target that is a folder. Afterwards the
// existing entries must be untouched and the folder must hold nothing new.
TEST_F(XmlFileTest, UnwritablePathRaisesAndLeavesNothingBehind) {
    WriteFile(m_dir / "file", "plain");
    fs::create_directory(m_dir / "folder");
    WriteFile(m_dir / "folder" / "inside", "kept");
    CXmlCursor cursor;
    Build(cursor, "new");
    ExpectIoError(cursor, m_dir / "missing" / "out.xml", "No such file or directory");
    ExpectIoError(cursor, m_dir / "file" / "out.xml", "Not a directory");
    ExpectIoError(cursor, m_dir / "folder", "Is a directory");
    EXPECT_EQ(ReadFile(m_dir / "folder" / "inside"), "kept");
    EXPECT_EQ(ReadFile(m_dir / "file"), "plain");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"file", "folder"}));
}

// Makes a folder refuse new entries while it lives: read-only for an
// ordinary user; immutable for root, whom permission bits do not stop.
class ReadOnlyFolder {
public:
    // An ordinary user gets mode 0555, which refuses new entries. Root gets the immutable flag
    // through ioctl. Locked stays false when the chosen step fails, and the test then skips.
    explicit ReadOnlyFolder(const fs::path& folder) : m_folder(folder) {
        if (::geteuid() != 0) {
            m_locked = ::chmod(folder.c_str(), 0555) == 0;
            return;
        }
        // Flags are read first so the immutable bit is added to the existing flags rather than
        // replacing them.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            // m_immutable records which of the two steps locked the folder, so the destructor
            // undoes that one.
            m_locked = m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
    }
    // Unlocks the folder so TearDown's remove_all can delete it. It does nothing when the lock
    // never took, and clears only the immutable bit in the root case.
    ~ReadOnlyFolder() {
        if (!m_locked) return;
        if (!m_immutable) {
            ::chmod(m_folder.c_str(), 0755);
            return;
        }
        const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }
    // Copies are deleted so the folder is unlocked exactly once.
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool Locked() const { return m_locked; }

private:
    fs::path m_folder;
    // True only once chmod or the flag change succeeded.
    bool m_locked = false;
    bool m_immutable = false;
};

// The save must throw Io naming the path, keep the earlier bytes, and leave no temporary file in
// the folder.
TEST_F(XmlFileTest, SaveIntoReadOnlyFolderRaisesAndKeepsThePreviousFile) {
    const fs::path folder = m_dir / "locked";
    fs::create_directory(folder);
    const fs::path path = folder / "out.xml";
    WriteFile(path, "previous");
    CXmlCursor cursor;
    Build(cursor, "new");
    {
        ReadOnlyFolder lock(folder);
        // GTEST_SKIP returns from the test body, so the lock's destructor still runs and restores
        // the folder.
        if (!lock.Locked()) GTEST_SKIP() << "cannot make " << folder << " read-only here";
        try {
            cursor.SaveToFile(path);
            ADD_FAILURE() << "saved into a read-only folder";
        } catch (const Error& error) {
            EXPECT_EQ(error.Code(), ErrorCode::Io);
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(ReadFile(path), "previous");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"out.xml"});
}

// An existing file keeps its 0640 mode instead of the mode a new file would get. File and string
// saves must produce the same bytes.
TEST_F(XmlFileTest, ReplacedFileKeepsItsPermissionBits) {
    const fs::path path = m_dir / "out.xml";
    WriteFile(path, "previous");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    CXmlCursor cursor;
    Build(cursor, "new");
    ASSERT_TRUE(cursor.SaveToFile(path));
    EXPECT_EQ(PermissionsOf(path), 0640u);
    EXPECT_EQ(ReadFile(path), cursor.SaveToString());
}

// A new file gets 0666 with the umask bits cleared: 022 gives 0644, 077 gives 0600 and 002 gives
// 0664.
TEST_F(XmlFileTest, NewFileGetsTheUmaskedDefaultMode) {
    CXmlCursor cursor;
    Build(cursor, "new");
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        SCOPED_TRACE(mask);
        const fs::path path = m_dir / ("out" + std::to_string(mask) + ".xml");
        // umask is process-wide, so it is restored before any assertion can end the test early.
        const mode_t previous = ::umask(mask);
        const bool saved = cursor.SaveToFile(path);
        ::umask(previous);
        ASSERT_TRUE(saved);
        EXPECT_EQ(PermissionsOf(path), 0666u & ~mask);
    }
}

// A bare name has an empty parent path; the save must still land in the working folder and leave
// nothing else behind.
TEST_F(XmlFileTest, SaveToNameWithoutFolderWritesInTheWorkingFolder) {
    const fs::path previous = fs::current_path();
    fs::current_path(m_dir);
    CXmlCursor cursor;
    Build(cursor, "here");
    bool saved = false;
    EXPECT_NO_THROW(saved = cursor.SaveToFile("out.xml"));
    // The folder is restored before the checks so later tests do not run inside m_dir, which
    // TearDown removes.
    fs::current_path(previous);
    EXPECT_TRUE(saved);
    EXPECT_EQ(ReadFile(m_dir / "out.xml"), cursor.SaveToString());
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"});
}

// The link must remain a link, and its target receives the new content.
TEST_F(XmlFileTest, SaveThroughSymbolicLinkReplacesTheLinkedFile) {
    const fs::path real = m_dir / "real.xml";
    const fs::path link = m_dir / "link.xml";
    WriteFile(real, "previous");
    fs::create_symlink(real, link);
    CXmlCursor cursor;
    Build(cursor, "new");
    ASSERT_TRUE(cursor.SaveToFile(link));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), cursor.SaveToString());
}

// The pipe must receive the document and remain a pipe rather than being replaced by a regular
// file.
TEST_F(XmlFileTest, SaveToPipeWritesWithoutReplacingIt) {
    const fs::path fifo = m_dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader is there before the save opens the pipe (a pipe nobody reads
    // is refused); the small document fits in the pipe's buffer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    CXmlCursor cursor;
    Build(cursor, "piped");
    bool saved = false;
    EXPECT_NO_THROW(saved = cursor.SaveToFile(fifo));
    // With O_NONBLOCK, an empty pipe gives 0 once the save has closed it, or -1 if not; either way
    // the loop ends after the buffered bytes.
    std::string received;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(n));
    ::close(reader);
    EXPECT_TRUE(saved);
    EXPECT_EQ(received, cursor.SaveToString());
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// A save cut short by the file-size limit (the way a full disk or a quota
// cuts it) raises Error and leaves the previous file byte for byte.
TEST_F(XmlFileTest, SaveFailingPartWayLeavesThePreviousFileIntact) {
    const fs::path path = m_dir / "out.xml";
    const std::string previous = "<?xml version=\"1.0\"?><previous/>";
    WriteFile(path, previous);
    // 0604 differs from any default mode, so a replaced file would show up in the check at the
    // end.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);

    // Only the child gets the file-size limit and the ignored signal; the parent's limits stay as
    // they were.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Child: no gtest assertions here, only the exit code speaks.
        ::signal(SIGXFSZ, SIG_IGN);
        // 64 KiB for both soft and hard limits. 20000 elements, each holding 26 characters of text
        // plus tags, come to over 600 KB, so the write stops part-way.
        const rlimit limit{64 * 1024, 64 * 1024};
        // Exit codes: 10 means the limit could not be set, 11 a save that returned, 12 the wrong
        // error, 13 another exception. 0 means an Io error naming the path and giving the size
        // reason.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
        CXmlCursor cursor;
        cursor.AddElement("r");
        cursor.EnterElement();
        for (int i = 0; i < 20000; ++i) cursor.AddElement("e", "some text to fill the file");
        // _exit ends the child without running exit handlers inherited from the parent process.
        try {
            cursor.SaveToFile(path);
            ::_exit(11);
        } catch (const Error& error) {
            const bool named = std::string(error.what()).find(path.string()) != std::string::npos;
            const bool reason = std::string(error.what()).find("too large") != std::string::npos;
            ::_exit(error.Code() == ErrorCode::Io && named && reason ? 0 : 12);
        } catch (...) {
            ::_exit(13);
        }
    }
    // The child must have exited with 0. The file must then keep its exact earlier bytes and its
    // 0604 mode, with nothing else left in the folder.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(path), previous);
    EXPECT_EQ(PermissionsOf(path), 0604u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"});
}

}  // namespace
}  // namespace corvantis
