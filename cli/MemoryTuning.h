#pragma once
// Process-level memory tuning for the headless commands.

namespace corvantis {

// A large XML log is millions of small DOM allocations; on machines where the
// kernel backs the heap with huge pages only on request, most of a run's time
// can go to page faults. glibc asks for huge pages when its tunable
// glibc.malloc.hugetlb is 1, but reads tunables only at start-up, so the
// process re-executes itself once with the tunable added. Returns only when
// no re-execution happened (already tuned, the user set GLIBC_TUNABLES, or
// the executable could not be re-run), and the run simply goes on untuned.
void RelaunchWithHugePageHeap(char** argv);

}  // namespace corvantis
