#include "xml/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

#include "xml/Error.h"

namespace corvantis {
namespace {

constexpr std::size_t kWriteBufferSize = std::size_t{1} << 20;

std::string SystemReason(int err) { return std::generic_category().message(err); }

// A new file's name next to the target: hidden, short enough for any file
// system whatever the target's name, random so that two saves never meet.
std::string TemporaryName(const std::string& target, std::random_device& random) {
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base =
        slash == std::string::npos ? target.substr(0, 64) : target.substr(slash + 1, 64);
    constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = directory + "." + base + ".";
    for (int i = 0; i < 8; ++i) name += kAlphabet[random() % (sizeof kAlphabet - 1)];
    name += ".tmp";
    return name;
}

}  // namespace

void FailSave(const std::string& path, int err) {
    throw Error(ErrorCode::Io, "Cannot save " + path + ": " + SystemReason(err));
}

struct SafeFileWriter::State {
    std::string path;       // as given, for messages
    std::string target;     // the file to replace (a link's target)
    std::string temporary;  // empty when writing in place
    int fd = -1;
    bool ownsFd = true;
    bool committed = false;
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kWriteBufferSize);
    std::size_t used = 0;

    ~State() {
        if (ownsFd && fd >= 0) ::close(fd);
        if (!temporary.empty() && !committed) ::unlink(temporary.c_str());
    }

    void WriteAll(const char* bytes, std::size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(fd, bytes, size);
            if (written < 0) {
                if (errno == EINTR) continue;
                FailSave(path, errno);
            }
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    void Flush() {
        const std::size_t size = used;
        used = 0;
        WriteAll(buffer.get(), size);
    }
};

SafeFileWriter::SafeFileWriter(std::unique_ptr<State> state) : m_state(std::move(state)) {}
SafeFileWriter::SafeFileWriter(SafeFileWriter&&) noexcept = default;
SafeFileWriter::~SafeFileWriter() = default;

SafeFileWriter::SafeFileWriter(const std::string& path) : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    state.path = path;
    if (path.empty()) {
        throw Error(ErrorCode::Io, "Cannot save the XML document: no file name given");
    }
    state.target = path;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        // Replace the file the link points to and keep the link.
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            state.target = resolved;
            std::free(resolved);
        }
    }
    bool replacing = false;
    if (::stat(state.target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) FailSave(path, EISDIR);
        if (!S_ISREG(status.st_mode)) {
            state.fd = ::open(state.target.c_str(), O_WRONLY | O_CLOEXEC);
            if (state.fd < 0) FailSave(path, errno);
            return;
        }
        replacing = true;
    } else if (errno != ENOENT) {
        FailSave(path, errno);
    }

    // O_EXCL under a random name rather than mkstemp, so that the kernel
    // applies the umask to mode 0666 exactly as for any newly created file.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(state.target, random);
        state.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (state.fd >= 0) {
            state.temporary = std::move(name);
            break;
        }
        if (errno != EEXIST) break;
    }
    if (state.fd < 0) FailSave(path, errno);
    if (replacing) {
        // Keep the owner where the system allows it, then the permission bits
        // (in this order: a change of owner clears set-id bits).
        if ((status.st_uid != ::geteuid() || status.st_gid != ::getegid()) &&
            ::fchown(state.fd, status.st_uid, status.st_gid) != 0) {
            // Not permitted: the new file keeps our own owner.
        }
        if (::fchmod(state.fd, status.st_mode & 07777) != 0) FailSave(path, errno);
    }
}

SafeFileWriter SafeFileWriter::ToDescriptor(int fd, std::string name) {
    auto state = std::make_unique<State>();
    state->path = std::move(name);
    state->fd = fd;
    state->ownsFd = false;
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
    if (state.ownsFd) {
        const int fd = state.fd;
        state.fd = -1;
        // A delayed write error shows at close on some file systems.
        if (::close(fd) != 0) FailSave(state.path, errno);
    }
    if (!state.temporary.empty()) {
        if (::rename(state.temporary.c_str(), state.target.c_str()) != 0) {
            FailSave(state.path, errno);
        }
    }
    state.committed = true;
}

const std::string& SafeFileWriter::Path() const { return m_state->path; }

}  // namespace corvantis
