#include "cli/RejectsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "xml/Error.h"

namespace corvantis {
namespace {

[[noreturn]] void ThrowIo(const std::string& path, int error) {
    throw Error(ErrorCode::Io, path + ": " + std::strerror(error));
}

void AppendEscaped(std::string& out, std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
}

}  // namespace

RejectsFile::RejectsFile(std::string path) : m_path(std::move(path)) {
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ThrowIo(m_path, EISDIR);
    // O_EXCL under a random name, so that the umask applies to 0666 as for
    // any new file.
    const auto slash = m_path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : m_path.substr(0, slash + 1);
    std::random_device random;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_temporary = folder + ".corvantis-rejects." + std::to_string(random() % 1000000000) + ".tmp";
        fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) ThrowIo(m_path, errno);
    m_file = ::fdopen(fd, "wb");
    if (m_file == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(m_temporary.c_str());
        ThrowIo(m_path, error);
    }
}

RejectsFile::~RejectsFile() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        ::unlink(m_temporary.c_str());
    }
}

std::string RejectsFile::Format(const RejectedLine& rejected) {
    std::string line;
    AppendEscaped(line, rejected.source);
    line += ':';
    line += std::to_string(rejected.lineNumber);
    line += ": ";
    line += LineRejectionText(rejected.reason);
    line += ": ";
    AppendEscaped(line, rejected.text);
    line += '\n';
    return line;
}

void RejectsFile::Add(const RejectedLine& rejected) {
    if (m_failed) return;
    const std::string line = Format(rejected);
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size()) {
        m_failed = true;
        m_error = errno;
    }
}

void RejectsFile::Commit() {
    std::FILE* file = m_file;
    m_file = nullptr;
    int error = m_failed ? m_error : 0;
    if (std::fflush(file) != 0 && error == 0) error = errno;
    if (error == 0 && ::fsync(::fileno(file)) != 0) error = errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(m_temporary.c_str(), m_path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(m_temporary.c_str());
        ThrowIo(m_path, error == 0 ? EIO : error);
    }
}

}  // namespace corvantis
