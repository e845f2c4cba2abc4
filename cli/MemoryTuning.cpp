#include "cli/MemoryTuning.h"

#include <stdlib.h>
#include <unistd.h>

namespace corvantis {

void RelaunchWithHugePageHeap(char** argv) {
#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Any GLIBC_TUNABLES the user chose is left alone; its presence also ends
    // the re-execution after one round.
    if (::getenv("GLIBC_TUNABLES") != nullptr) return;
    if (::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1) != 0) return;
    ::execv("/proc/self/exe", argv);
    ::unsetenv("GLIBC_TUNABLES");  // exec failed: go on as we are
#else
    (void)argv;
#endif
}

}  // namespace corvantis
