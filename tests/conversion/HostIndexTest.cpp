/*
 * Checks that the host index numbers hosts from 0 in order of first appearance, finds them again
 * after the table grows and after Clear, and spreads out under its own key a set of hosts that all
 * share one slot under a fixed key. It also checks that memory sizes with unit suffixes parse, and
 * that bad ones are refused. CollidingHosts builds the clustered set by trying candidates under a
 * given key. LongestProbe measures the worst lookup cost over a set of hosts.
 */
#include "convert/HostIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/MemoryBudget.h"

namespace corvantis {
namespace {

// Hosts that all land on one slot of a 2048-slot table under `key`: what an
// attacker who knew the key would put in a log.
std::vector<std::string> CollidingHosts(HostIndex::Key key, std::size_t count) {
    std::vector<std::string> hosts;
    // The counter counts candidates, not hits, so the loop runs until `count` hosts pass the
    // filter; at about one hit in 2048 tries, 1000 hosts take roughly two million tries.
    for (std::uint64_t i = 0; hosts.size() < count; ++i) {
        std::string host = "10." + std::to_string(i);
        // The mask keeps the low 11 bits of the hash, the slot in a 2048-slot table, and only
        // hosts whose slot is 0 are kept.
        if ((HostIndex::Hash(host, key) & 2047) == 0) hosts.push_back(std::move(host));
    }
    return hosts;
}

std::size_t LongestProbe(const HostIndex& index, const std::vector<std::string>& hosts) {
    std::size_t longest = 0;
    // The worst case over all hosts is what the test bounds, since a single long probe is enough
    // to show clustering.
    for (const auto& host : hosts) longest = std::max(longest, index.ProbeLength(host));
    return longest;
}

TEST(HostIndex, CollidingHostsAreFoundAndCostLittleUnderTheRunsOwnKey) {
    const HostIndex::Key known{1, 2};
    const std::vector<std::string> hosts = CollidingHosts(known, 1000);

    HostIndex attacked(known);
    HostIndex fresh;  // a key of its own, as every run has
    for (HostIndex* index : {&attacked, &fresh}) {
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            // FindOrAdd returns the host's id and whether it was added, so new hosts get 0, 1, 2
            // and so on in insertion order, under either key.
            EXPECT_EQ(index->FindOrAdd(hosts[i]), std::make_pair(static_cast<std::uint32_t>(i), true));
        }
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            ASSERT_EQ(index->Find(hosts[i]), i);
            ASSERT_EQ(index->Host(static_cast<std::uint32_t>(i)), hosts[i]);
            // A second FindOrAdd of a known host reports it as not added, so no duplicate id is
            // made.
            ASSERT_EQ(index->FindOrAdd(hosts[i]).second, false);
        }
        // CollidingHosts only makes "10." followed by digits, so "10.x" is never in the set.
        EXPECT_EQ(index->Find("10.x"), HostIndex::kNotFound);
    }
    // Under the known key every lookup walks the whole cluster; under a
    // fresh key the same hosts spread out.
    EXPECT_GT(LongestProbe(attacked, hosts), 500u);
    EXPECT_LT(LongestProbe(fresh, hosts), 40u);
}

TEST(HostIndex, HostsAreNumberedInOrderOfFirstAppearanceAcrossGrowth) {
    HostIndex index;
    // A hundred thousand inserts force the table to grow several times, and the ids must survive
    // each growth unchanged.
    for (std::uint32_t i = 0; i < 100000; ++i) {
        ASSERT_EQ(index.FindOrAdd("h" + std::to_string(i)).first, i);
    }
    EXPECT_EQ(index.Find("h77777"), 77777u);
    // The empty string is an ordinary host and takes the next id, 100000.
    EXPECT_EQ(index.FindOrAdd(""), std::make_pair(std::uint32_t{100000}, true));
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find("h1"), HostIndex::kNotFound);
}

TEST(MemoryBudget, SizesWithUnits) {
    // A bare number is bytes, K, M and G scale by powers of 1024 (a lowercase g works too, and B
    // or iB may follow), and zero, a missing number, T, a sign, fractions, spaces and overflow are
    // refused. For example, 17179869184 is 2^34, and 2^34 G is 2^64 bytes, one past the largest
    // 64-bit value.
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
        // Each failure is labelled with the input text that caused it.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseMemorySize(row.text), row.bytes);
    }
    EXPECT_GT(DefaultMemoryBudget(), 0u);
}

}  // namespace
}  // namespace corvantis
