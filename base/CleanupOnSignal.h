#pragma once
// Files the program must not leave behind when SIGINT, SIGTERM or SIGHUP ends
// it: save temporaries and spill files register here while they exist. The
// handlers unlink every registered file and exit with 128 + the signal number.
//
// This is the program's one piece of process-wide mutable state: a signal
// handler receives no context, so what it must remove has to be reachable
// from a fixed place. It is a fixed table of slots written with atomics only,
// so the handler neither allocates nor takes a lock.

#include <string_view>

namespace corvantis {

// Registers the file `name` relative to the folder `folderFd` (AT_FDCWD for
// a name relative to the working folder, or an absolute one) for the
// lifetime of this object. The folder descriptor must stay open that long.
// Registration is best effort: when the table is full or the name too long
// the file is simply not removed on a signal.
class CleanupOnSignal {
public:
    CleanupOnSignal() = default;
    CleanupOnSignal(int folderFd, std::string_view name);
    ~CleanupOnSignal() { Release(); }
    CleanupOnSignal(CleanupOnSignal&& other) noexcept : m_slot(other.m_slot) { other.m_slot = -1; }
    CleanupOnSignal& operator=(CleanupOnSignal&& other) noexcept;
    CleanupOnSignal(const CleanupOnSignal&) = delete;
    CleanupOnSignal& operator=(const CleanupOnSignal&) = delete;

    // The file no longer needs removing (renamed into place, or removed).
    void Release() noexcept;
    bool Registered() const { return m_slot >= 0; }

private:
    int m_slot = -1;
};

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (not for a signal the
// process was started with ignored, as for a background job of a shell
// without job control). Call once at start-up, from main.
void InstallCleanupSignalHandlers();

}  // namespace corvantis
