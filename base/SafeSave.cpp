#include "base/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "base/CleanupOnSignal.h"
#include "base/Error.h"
#include "base/Fd.h"
#include "base/IoError.h"
#include "base/Path.h"

namespace corvantis {
namespace {

constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;
// A new file's name next to the target: hidden, short enough for any file
// system whatever the target's name, random so that two saves never meet.
std::string TemporaryName(const std::string& base, std::random_device& random) {
    constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = "." + base.substr(0, 64) + ".";
    for (int i = 0; i < 8; ++i) name += kAlphabet[random() % (sizeof kAlphabet - 1)];
    name += ".tmp";
    return name;
}

// The kernel's rule for links in a world-writable sticky folder (such as the
// shared temporary folder): follow one only when its owner is the caller or
// the folder's owner. Applied here because the save resolves the link itself,
// where the kernel's own check does not run.
bool MayFollowLink(const struct stat& link, const struct stat& folder) {
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// "Cannot save PATH: reason", the message every failed save gives.
template <typename Reason>
[[noreturn]] void FailSave(const std::string& path, const Reason& reason) {
    throw IoError("Cannot save " + path, reason);
}

}  // namespace

struct SafeFileWriter::State {
    std::string path;  // as given, for messages
    SaveOptions options;
    Fd folder;  // the target's folder, resolved once
    bool folderSyncable = true;
    std::string name;       // the target's name in `folder`
    std::string temporary;  // the temporary file's name in `folder`; empty when writing in place
    CleanupOnSignal cleanup;
    Fd file;      // the file written, when the save opened it
    int fd = -1;  // where the bytes go: file's, or a descriptor the caller keeps
    bool committed = false;
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kWriteBufferSize);
    std::size_t used = 0;

    ~State() {
        file.Reset();
        if (!temporary.empty() && !committed) ::unlinkat(folder.Get(), temporary.c_str(), 0);
        cleanup.Release();
    }

    bool IsSource(const struct stat& status) const { return IsOneOf(IdentityOf(status), options.sources); }

    void OpenFolder(const std::string& folderPath) {
        folder = OpenFile(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderSyncable = true;
        if (!folder && errno == EACCES) {
            // A folder we may enter and write but not list: it cannot be
            // flushed, but it can still be written relative to.
            folder = OpenFile(folderPath, O_PATH | O_DIRECTORY | O_CLOEXEC);
            folderSyncable = false;
        }
        if (!folder) FailSave(path, errno);
    }

    void Open() {
        if (path.empty()) {
            throw Error(ErrorCode::Io, "Cannot save the XML document: no file name given");
        }
        PathParts parts = SplitPath(path);
        if (parts.name.empty() || parts.name == "." || parts.name == "..") FailSave(path, EISDIR);
        OpenFolder(parts.folder);
        name = std::move(parts.name);

        struct stat status {};
        if (::fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) FailSave(path, errno);
            CreateTemporary(nullptr);
            return;
        }
        if (S_ISLNK(status.st_mode)) {
            FollowLink(status);
            return;
        }
        OpenExisting(status, false);
    }

    // A link at the output name: its target is written (the link stays).
    void FollowLink(const struct stat& link) {
        struct stat folderStatus {};
        if (::fstat(folder.Get(), &folderStatus) != 0) FailSave(path, errno);
        if (!MayFollowLink(link, folderStatus)) {
            FailSave(path, "not following a link that another user owns in a shared folder");
        }
        struct stat target {};
        if (::fstatat(folder.Get(), name.c_str(), &target, 0) != 0) {
            if (errno != ENOENT) FailSave(path, errno);
            // A dangling link is replaced by the new file.
            CreateTemporary(nullptr);
            return;
        }
        if (!S_ISREG(target.st_mode)) {
            OpenExisting(target, true);
            return;
        }
        // Resolve the link to the target's own folder, then write relative
        // to that; the link itself no longer matters.
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
        if (!resolved) FailSave(path, errno);
        PathParts parts = SplitPath(resolved.get());
        OpenFolder(parts.folder);
        name = std::move(parts.name);
        struct stat status {};
        if (::fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) FailSave(path, errno);
        if (!S_ISREG(status.st_mode) || IdentityOf(status) != IdentityOf(target)) {
            FailSave(path, "the link changed while it was followed");
        }
        OpenExisting(status, false);
    }

    void OpenExisting(const struct stat& status, bool follow) {
        if (S_ISDIR(status.st_mode)) FailSave(path, EISDIR);
        if (IsSource(status)) FailSave(path, kOutputIsSource);
        if (S_ISREG(status.st_mode)) {
            CreateTemporary(&status);
            return;
        }
        if (S_ISBLK(status.st_mode)) FailSave(path, "a block device is never written");
        // In place, without blocking: a pipe nobody reads would otherwise
        // hold the program forever.
        const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
        Fd opened = OpenFileAt(folder.Get(), name, flags);
        if (!opened) {
            if (errno == ENXIO && S_ISFIFO(status.st_mode)) FailSave(path, "no reader on the pipe");
            FailSave(path, errno);
        }
        struct stat now {};
        if (::fstat(opened.Get(), &now) != 0) FailSave(path, errno);
        if (IdentityOf(now) != IdentityOf(status) || S_ISREG(now.st_mode) || S_ISBLK(now.st_mode)) {
            FailSave(path, "the file changed while it was opened");
        }
        if (const int err = ClearNonBlocking(opened.Get()); err != 0) FailSave(path, err);
        file = std::move(opened);
        fd = file.Get();
    }

    // `replacing`: the regular file the temporary one will replace, whose
    // owner and permissions it takes.
    void CreateTemporary(const struct stat* replacing) {
        // O_EXCL under a random name rather than mkstemp, so that the kernel
        // applies the umask to mode 0666 exactly as for any newly created
        // file. The name is registered for removal on a signal before the
        // file exists, so no moment leaves it unregistered.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && !file; ++attempt) {
            std::string candidate = TemporaryName(name, random);
            cleanup = CleanupOnSignal(folder.Get(), candidate);
            file = OpenFileAt(folder.Get(), candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (file) {
                temporary = std::move(candidate);
            } else {
                const int err = errno;
                cleanup.Release();
                if (err != EEXIST) FailSave(path, err);
            }
        }
        if (!file) FailSave(path, EEXIST);
        fd = file.Get();
        if (replacing) {
            // Keep the owner where the system allows it, then the permission
            // bits (in this order: a change of owner clears set-id bits).
            if ((replacing->st_uid != ::geteuid() || replacing->st_gid != ::getegid()) &&
                ::fchown(fd, replacing->st_uid, replacing->st_gid) != 0) {
                // Not permitted: the new file keeps our own owner.
            }
            if (::fchmod(fd, replacing->st_mode & 07777) != 0) FailSave(path, errno);
        }
    }

    void WriteAll(const char* bytes, std::size_t size) {
        if (const IoResult written = WriteFull(fd, bytes, size); written.Failed()) FailSave(path, written.error);
    }

    void Flush() {
        const std::size_t size = used;
        used = 0;
        WriteAll(buffer.get(), size);
    }

    void Replace() {
        if (options.beforeReplace) options.beforeReplace();
        struct stat status {};
        if (::fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && IsSource(status)) {
            FailSave(path, kOutputIsSource);
        }
        if (::renameat(folder.Get(), temporary.c_str(), folder.Get(), name.c_str()) != 0) {
            FailSave(path, errno);
        }
        committed = true;
        cleanup.Release();
        // The rename itself reaches the disk only with the folder.
        if (folderSyncable && ::fsync(folder.Get()) != 0 && errno != EINVAL && errno != EROFS) {
            FailSave(path, errno);
        }
    }
};

SafeFileWriter::SafeFileWriter(std::unique_ptr<State> state) : m_state(std::move(state)) {}
SafeFileWriter::SafeFileWriter(SafeFileWriter&&) noexcept = default;
SafeFileWriter::~SafeFileWriter() = default;

SafeFileWriter::SafeFileWriter(const std::string& path, SaveOptions options) : m_state(std::make_unique<State>()) {
    m_state->path = path;
    m_state->options = std::move(options);
    m_state->Open();
}

SafeFileWriter SafeFileWriter::ToDescriptor(int fd, std::string name) {
    auto state = std::make_unique<State>();
    state->path = std::move(name);
    state->fd = fd;
    return SafeFileWriter(std::move(state));
}

void SafeFileWriter::Write(std::string_view bytes) {
    State& state = *m_state;
    if (bytes.size() > kWriteBufferSize - state.used) {
        state.Flush();
        if (bytes.size() >= kWriteBufferSize) {
            state.WriteAll(bytes.data(), bytes.size());
            return;
        }
    }
    std::memcpy(state.buffer.get() + state.used, bytes.data(), bytes.size());
    state.used += bytes.size();
}

void SafeFileWriter::Commit() {
    State& state = *m_state;
    state.Flush();
    if (state.file) {
        // A power cut after the rename must not find an empty file where
        // the previous one was.
        if (!state.temporary.empty() && ::fsync(state.fd) != 0) FailSave(state.path, errno);
        state.fd = -1;
        // A delayed write error shows at close on some file systems.
        if (const int err = state.file.Close(); err != 0) FailSave(state.path, err);
    }
    if (!state.temporary.empty()) {
        state.Replace();
    } else {
        state.committed = true;
    }
}

const std::string& SafeFileWriter::Path() const {
    return m_state->path;
}

}  // namespace corvantis
