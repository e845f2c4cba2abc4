#pragma once
// The wording of every I/O failure: "SUBJECT: reason", where the subject names
// the file ("access.log", "Cannot save out.xml", "Cannot write temporary data
// in /var/tmp") and the reason is the system's text for an errno or one of
// the program's own reasons below. Whatever layer fails, a user reads the
// same kind of message.

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "base/Error.h"

namespace corvantis {

// Not an errno: a write that took no byte and gave no error (a device that
// takes nothing more). SystemReason words it like an errno.
inline constexpr int kWriteMadeNoProgress = -1;

// The program's own reasons, each written once.
inline constexpr std::string_view kOutputIsSource = "output is the source file itself";
inline constexpr std::string_view kNotRegularFile = "not a regular file";
inline constexpr std::string_view kNotRegularFileOrPipe = "not a regular file or a pipe";

// The system's text for `err` ("No such file or directory"), or the
// program's for kWriteMadeNoProgress.
std::string SystemReason(int err);

// "SUBJECT: reason".
std::string IoMessage(std::string_view subject, std::string_view reason);
std::string IoMessage(std::string_view subject, int err);

// The same as Error(Io), for `throw IoError(path, errno)`.
Error IoError(std::string_view subject, std::string_view reason);
Error IoError(std::string_view subject, int err);

// Why a reader refuses the file `status` describes, or empty when it takes
// it: a directory ("Is a directory") and anything but a regular file (or a
// pipe, when `pipes`) are refused.
std::string InputRefusal(const struct stat& status, bool pipes);

}  // namespace corvantis
