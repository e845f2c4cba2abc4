/*
 * Words I/O failures as "SUBJECT: reason" Error(Io) values, with the reason taken from the
 * system's errno text or the program's own strings, and decides which kinds of files a reader
 * refuses.
 */
#include "base/IoError.h"

#include <cerrno>
#include <system_error>

namespace corvantis {

std::string SystemReason(int err) {
    // Checked first because -1 is not an errno and has no system text.
    if (err == kWriteMadeNoProgress) return "the device accepts no more data";
    return std::generic_category().message(err);
}

std::string IoMessage(std::string_view subject, std::string_view reason) {
    std::string message;
    message.reserve(subject.size() + 2 + reason.size());
    message.append(subject).append(": ").append(reason);
    return message;
}

std::string IoMessage(std::string_view subject, int err) {
    return IoMessage(subject, SystemReason(err));
}

Error IoError(std::string_view subject, std::string_view reason) {
    return Error(ErrorCode::Io, IoMessage(subject, reason));
}

Error IoError(std::string_view subject, int err) {
    return Error(ErrorCode::Io, IoMessage(subject, err));
}

std::string InputRefusal(const struct stat& status, bool pipes) {
    // A directory is tested first so it gets the system's "Is a directory" rather than the generic
    // refusal.
    if (S_ISDIR(status.st_mode)) return SystemReason(EISDIR);
    // Empty means accepted; a FIFO passes only when `pipes` is set.
    if (S_ISREG(status.st_mode) || (pipes && S_ISFIFO(status.st_mode))) return {};
    return std::string(pipes ? kNotRegularFileOrPipe : kNotRegularFile);
}

}  // namespace corvantis
