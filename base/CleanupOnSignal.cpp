#include "base/CleanupOnSignal.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace corvantis {
namespace {

// A slot goes Free -> Filling (its owner writes the name) -> Armed, and back
// to Free when released. The handler claims Armed slots (Armed -> Removing)
// so an owner never reuses a slot the handler is reading.
enum SlotState : int { Free, Filling, Armed, Removing };

struct Slot {
    std::atomic<int> state{Free};
    int folderFd = AT_FDCWD;
    char name[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSlots = 256;
Slot g_slots[kSlots];

extern "C" void RemoveRegisteredFilesAndExit(int signal) {
    for (Slot& slot : g_slots) {
        int armed = Armed;
        if (slot.state.compare_exchange_strong(armed, Removing)) ::unlinkat(slot.folderFd, slot.name, 0);
    }
    ::_exit(128 + signal);
}

}  // namespace

CleanupOnSignal::CleanupOnSignal(int folderFd, std::string_view name) {
    if (name.empty() || name.size() >= PATH_MAX) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!g_slots[i].state.compare_exchange_strong(expected, Filling)) continue;
        g_slots[i].folderFd = folderFd;
        std::memcpy(g_slots[i].name, name.data(), name.size());
        g_slots[i].name[name.size()] = '\0';
        g_slots[i].state.store(Armed);
        m_slot = i;
        return;
    }
}

CleanupOnSignal& CleanupOnSignal::operator=(CleanupOnSignal&& other) noexcept {
    if (this != &other) {
        Release();
        m_slot = other.m_slot;
        other.m_slot = -1;
    }
    return *this;
}

void CleanupOnSignal::Release() noexcept {
    if (m_slot < 0) return;
    int armed = Armed;
    // Fails only when the handler has claimed the slot; the process is
    // ending then, and the slot must stay as it is.
    g_slots[m_slot].state.compare_exchange_strong(armed, Free);
    m_slot = -1;
}

void InstallCleanupSignalHandlers() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveRegisteredFilesAndExit;
        sigfillset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace corvantis
