#pragma once
// The one way this program writes an output file. A regular file (or a name
// that does not exist yet) is written as a temporary file in the target's
// folder, flushed to the disk, and renamed over the target only when every
// byte is written, so a failed, interrupted or abandoned save, or a power cut,
// leaves the previous file as it was. A character device or a pipe is written
// in place (it has no content to protect and must not be replaced by a
// regular file); a block device is refused. An already-open descriptor
// (standard output) is written as it is.
//
// The output's name cannot be turned against the user: the folder is resolved
// once and the file is written and renamed relative to it; a link at the name
// is followed only where the kernel's rule for shared sticky folders would
// follow it; and the file about to be replaced is checked, just before the
// rename, not to be one of the files the output is made from.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileIdentity.h"

namespace corvantis {

struct SaveOptions {
    // The files the output is made from: never replaced, checked when the
    // save starts and again on the file about to be replaced.
    std::vector<FileIdentity> sources;
    // Called in Commit() after the last byte is on the disk, just before the
    // final check and the rename; lets tests change the folder at that moment.
    std::function<void()> beforeReplace;
};

class SafeFileWriter {
public:
    // Opens what `path` names for writing. Throws Error(Io)
    // "Cannot save PATH: reason" when it is empty, a directory, a block
    // device, a pipe nobody reads, one of options.sources, a link another
    // user planted in a shared sticky folder, or cannot be created; nothing is
    // changed then.
    explicit SafeFileWriter(const std::string& path, SaveOptions options = {});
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
    // Writes what is buffered, flushes it to the disk, closes, and puts the
    // file in place. Throws Error(Io) on failure, leaving the previous file
    // untouched.
    void Commit();

    // The name given, for messages.
    const std::string& Path() const;

private:
    struct State;
    explicit SafeFileWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace corvantis
