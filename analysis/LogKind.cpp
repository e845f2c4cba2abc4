#include "analysis/LogKind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace corvantis {

bool LooksLikeXmlLog(std::string_view head) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (head.substr(0, kByteOrderMark.size()) == kByteOrderMark) head.remove_prefix(kByteOrderMark.size());
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && head[first] == '<';
}

bool FileLooksLikeXmlLog(const std::string& path) {
    // Non-blocking: a FIFO given by mistake must not hang the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char head[512];
    ssize_t got = 0;
    do {
        got = ::read(fd, head, sizeof head);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    return got > 0 && LooksLikeXmlLog(std::string_view(head, static_cast<std::size_t>(got)));
}

}  // namespace corvantis
