#pragma once
// The one way this program writes an output file. A regular file (or a name
// that does not exist yet) is written as a temporary file in the target's
// folder and renamed over the target only when every byte is written and
// closed, so a failed or abandoned save leaves the previous file as it was.
// A device or pipe is written in place (it has no content to protect and
// must not be replaced by a regular file), and an already-open descriptor
// (standard output) is written as it is.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace corvantis {

class SafeFileWriter {
public:
    // Opens what `path` names for writing. Throws Error(Io)
    // "Cannot save PATH: reason" when it is empty, a directory, or cannot be
    // created; nothing is changed then.
    explicit SafeFileWriter(const std::string& path);
    // Writes to `fd`, which stays the caller's; `name` names it in messages.
    static SafeFileWriter ToDescriptor(int fd, std::string name);
    // Removes the temporary file unless Commit() succeeded.
    ~SafeFileWriter();
    SafeFileWriter(SafeFileWriter&&) noexcept;
    SafeFileWriter& operator=(SafeFileWriter&&) = delete;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Buffered; throws Error(Io) naming the path on the first failed write.
    void Write(std::string_view bytes);
    // Writes what is buffered, closes, and puts the file in place. Throws
    // Error(Io) on failure, leaving the previous file untouched.
    void Commit();

    // The name given, for messages.
    const std::string& Path() const;

private:
    struct State;
    explicit SafeFileWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// "Cannot save PATH: reason" as Error(Io), the message every failed save gives.
[[noreturn]] void FailSave(const std::string& path, int err);

}  // namespace corvantis
