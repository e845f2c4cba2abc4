// The memory budget: its text form, and how the model shares it out.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "convert/MemoryBudget.h"
#include "convert/MemoryPlan.h"

namespace corvantis {
namespace {

// KiB, MiB and GiB are 64-bit, so products such as 16 * GiB or 100 * GiB below are computed in
// std::uint64_t and do not overflow int.
constexpr std::uint64_t KiB = 1 << 10;
constexpr std::uint64_t MiB = 1 << 20;
constexpr std::uint64_t GiB = 1 << 30;

// Rows that parse are plain byte counts or a count with a K, M or G unit, in either case,
// optionally followed by B or iB. Rows refused are empty text, zero, a unit without digits, an
// unknown unit, a sign, a fraction, inner space, a count beyond std::uint64_t, and 17179869184G,
// which is 2^34 * 2^30 = 2^64 and overflows only once the unit is applied.
TEST(MemoryBudget, SizesWithUnits) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> bytes;
    } rows[] = {
        {"65536", 65536},
        {"64K", 64 << 10},
        {"128M", 128 << 20},
        {"2G", 2ull << 30},
        {"1g", 1ull << 30},
        {"512MB", 512 << 20},
        {"3KiB", 3 << 10},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"M", std::nullopt},
        {"12T", std::nullopt},
        {"-5M", std::nullopt},
        {"1.5G", std::nullopt},
        {"5 M", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"17179869184G", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseMemorySize(row.text), row.bytes);
    }
    // A budget of 0 means no limit in the plan rows below, so a nonzero default means a real limit
    // applies unless one is given.
    EXPECT_GT(DefaultMemoryBudget(), 0u);
}

// In these rows each part has a cap that the large budgets hit: 65536 records, a 4 MiB text chunk
// and a 1 MiB spill buffer. Below the cap a part shrinks with the budget, for example the text
// chunk to a sixteenth (16 MiB gives 1 MiB) and the visit floor to an eighth (128 MiB gives 16
// MiB). Each part stops at its lowest row value, so 4 KiB gives the same chunk and buffer as 64
// KiB.
TEST(MemoryPlan, SharesTheBudgetOut) {
    const struct {
        std::uint64_t budget;
        std::size_t recordsPerBlock;
        std::size_t textChunk;
        std::size_t spillBuffer;
        std::size_t visitFloor;
    } rows[] = {
        {0, 65536, 4 * MiB, 1 * MiB, SIZE_MAX},  // no limit
        {16 * GiB, 65536, 4 * MiB, 1 * MiB, 2 * GiB}, {128 * MiB, 65536, 4 * MiB, 1 * MiB, 16 * MiB},
        {16 * MiB, 65536, 1 * MiB, 1 * MiB, 2 * MiB}, {1 * MiB, 4096, 64 * KiB, 64 * KiB, 128 * KiB},
        {64 * KiB, 256, 4 * KiB, 4 * KiB, 8 * KiB},   {4 * KiB, 256, 4 * KiB, 4 * KiB, 4 * KiB},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.budget);
        const MemoryPlan plan = MemoryPlan::ForBudget(row.budget);
        EXPECT_EQ(plan.recordsPerBlock, row.recordsPerBlock);
        EXPECT_EQ(plan.textChunk, row.textChunk);
        EXPECT_EQ(plan.spillBuffer, row.spillBuffer);
        EXPECT_EQ(plan.visitFloor, row.visitFloor);
        // The reserve stays 3 MiB in every row, even for budgets smaller than the reserve itself.
        EXPECT_EQ(plan.reserved, 3 * MiB);
    }
    // The visits get what the hosts and the reserve leave, and never less
    // than the floor.
    EXPECT_EQ(MemoryPlan::ForBudget(128 * MiB).VisitLimit(10 * MiB), 115 * MiB);
    // 16 MiB less 12 MiB kept and 3 MiB reserved leaves 1 MiB, which is below the 2 MiB floor, so
    // the floor is returned.
    EXPECT_EQ(MemoryPlan::ForBudget(16 * MiB).VisitLimit(12 * MiB), 2 * MiB);
    // Without a budget the limit stays SIZE_MAX, however much the hosts keep.
    EXPECT_EQ(MemoryPlan::ForBudget(0).VisitLimit(100 * GiB), SIZE_MAX);
    // One run gets a whole 1 MiB spill-sized buffer, 1024 runs are cut to 32 KiB each, and 100000
    // runs stop at 4 KiB instead of shrinking further.
    EXPECT_EQ(MemoryPlan::ForBudget(128 * MiB).MergeBufferPerRun(1), 1 * MiB);
    EXPECT_EQ(MemoryPlan::ForBudget(128 * MiB).MergeBufferPerRun(1024), 32 * KiB);
    EXPECT_EQ(MemoryPlan::ForBudget(128 * MiB).MergeBufferPerRun(100000), 4 * KiB);
}

// The promise a smaller budget makes: no part of the plan grows as the
// budget shrinks, and what the model holds stays within the budget unless
// the floor for visits binds.
TEST(MemoryPlan, NothingGrowsAsTheBudgetShrinks) {
    std::vector<std::uint64_t> budgets;
    // Each budget is 5/8 of the one before, with integer division, from 64 GiB down to the last
    // value of at least 1 KiB. That includes budgets below the 4 KiB row above, where the lowest
    // values bind.
    for (std::uint64_t budget = 64 * GiB; budget >= 1 * KiB; budget = budget * 5 / 8) budgets.push_back(budget);
    // The kept sizes run from nothing to 1 GiB, which exceeds most of the smaller budgets, so the
    // floor case is exercised.
    const std::uint64_t kepts[] = {0, 100 * KiB, 10 * MiB, 1 * GiB};
    // Starting at 1 compares each plan with the plan for the next larger budget.
    for (std::size_t i = 1; i < budgets.size(); ++i) {
        SCOPED_TRACE(budgets[i]);
        const MemoryPlan larger = MemoryPlan::ForBudget(budgets[i - 1]);
        const MemoryPlan plan = MemoryPlan::ForBudget(budgets[i]);
        EXPECT_LE(plan.recordsPerBlock, larger.recordsPerBlock);
        EXPECT_LE(plan.textChunk, larger.textChunk);
        EXPECT_LE(plan.spillBuffer, larger.spillBuffer);
        EXPECT_LE(plan.mergeBuffers, larger.mergeBuffers);
        EXPECT_LE(plan.reserved, larger.reserved);
        EXPECT_LE(plan.visitFloor, larger.visitFloor);
        for (const std::size_t runs : {std::size_t{1}, std::size_t{10}, std::size_t{1000}}) {
            EXPECT_LE(plan.MergeBufferPerRun(runs), larger.MergeBufferPerRun(runs));
        }
        for (const std::uint64_t kept : kepts) {
            SCOPED_TRACE(kept);
            EXPECT_LE(plan.VisitLimit(kept), larger.VisitLimit(kept));
            // The memory held is the visit limit plus what the hosts keep plus the reserve. It may
            // exceed the budget only by as much as kept plus reserve plus floor requires.
            const std::uint64_t held = plan.VisitLimit(kept) + kept + plan.reserved;
            EXPECT_LE(held, std::max(plan.budget, kept + plan.reserved + plan.visitFloor));
        }
    }
}

}  // namespace
}  // namespace corvantis
