#pragma once
// How a conversion's model shares out its memory budget: computed once per
// run from the budget, read by the model wherever it sizes a buffer or
// decides to spill. Every field falls (or stays) as the budget shrinks, so a
// smaller budget never makes the run hold more.

#include <cstddef>
#include <cstdint>

namespace corvantis {

struct MemoryPlan {
    // One visit record as the model's list holds it (a reference, a size and
    // a visitor number), for sizing its blocks.
    static constexpr std::size_t kVisitRecordSize = 16;

    // Bytes the model may hold before it spills visits to disk; 0 means no
    // limit (nothing is ever spilled).
    std::uint64_t budget = 0;
    // Visit records per block of the model's record list.
    std::size_t recordsPerBlock = 0;
    // Bytes per chunk of the visits' texts.
    std::size_t textChunk = 0;
    // The spill file's write buffer.
    std::size_t spillBuffer = 0;
    // The read buffers of all spilled runs together while the log is written.
    std::size_t mergeBuffers = 0;
    // What the budget leaves for the output's buffer and the reading of runs.
    std::size_t reserved = 0;
    // The visits held in memory never get less than this, however much the
    // hosts take: otherwise every line would spill.
    std::size_t visitFloor = 0;

    static MemoryPlan ForBudget(std::uint64_t budget);

    // Bytes the visits held in memory may take while `kept` bytes (hosts and
    // their counters, which never spill) are held too.
    std::size_t VisitLimit(std::uint64_t kept) const;
    // The read buffer of each of `runs` spilled runs.
    std::size_t MergeBufferPerRun(std::size_t runs) const;
};

}  // namespace corvantis
