#include "convert/MemoryPlan.h"

#include <algorithm>
#include <cstdint>

namespace corvantis {
namespace {

constexpr std::size_t kMinChunk = std::size_t{4} << 10;
constexpr std::size_t kMaxTextChunk = std::size_t{4} << 20;
constexpr std::size_t kMaxBuffer = std::size_t{1} << 20;
constexpr std::size_t kMaxRecordsPerBlock = 65536;
constexpr std::size_t kMinRecordsPerBlock = 256;
// The output's buffer and the reading of runs, which the budget must leave
// room for.
constexpr std::size_t kReserved = std::size_t{3} << 20;

std::size_t Clamp(std::uint64_t value, std::size_t low, std::size_t high) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(value, low, high));
}

}  // namespace

MemoryPlan MemoryPlan::ForBudget(std::uint64_t budget) {
    MemoryPlan plan;
    plan.budget = budget;
    plan.reserved = kReserved;
    plan.mergeBuffers = static_cast<std::size_t>(std::max<std::uint64_t>(budget, kReserved) / 4);
    if (budget == 0) {
        plan.recordsPerBlock = kMaxRecordsPerBlock;
        plan.textChunk = kMaxTextChunk;
        plan.spillBuffer = kMaxBuffer;
        plan.visitFloor = SIZE_MAX;
        return plan;
    }
    // A sixteenth each for the units the model grows by, so that its last
    // block or chunk never overshoots the budget by much.
    plan.recordsPerBlock = Clamp(budget / 16 / kVisitRecordSize, kMinRecordsPerBlock, kMaxRecordsPerBlock);
    plan.textChunk = Clamp(budget / 16, kMinChunk, kMaxTextChunk);
    plan.spillBuffer = Clamp(budget / 16, kMinChunk, kMaxBuffer);
    plan.visitFloor = static_cast<std::size_t>(std::max<std::uint64_t>(budget / 8, kMinChunk));
    return plan;
}

std::size_t MemoryPlan::VisitLimit(std::uint64_t kept) const {
    if (budget == 0) return SIZE_MAX;
    const std::uint64_t fixed = kept + reserved;
    return static_cast<std::size_t>(budget > fixed + visitFloor ? budget - fixed : visitFloor);
}

std::size_t MemoryPlan::MergeBufferPerRun(std::size_t runs) const {
    return Clamp(mergeBuffers / std::max<std::size_t>(runs, 1), kMinChunk, kMaxBuffer);
}

}  // namespace corvantis
