#include "convert/HostIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvantis {
namespace {

// Hosts that all land on one slot of a 2048-slot table under `key`: what an
// attacker who knew the key would put in a log.
std::vector<std::string> CollidingHosts(HostIndex::Key key, std::size_t count) {
    std::vector<std::string> hosts;
    for (std::uint64_t i = 0; hosts.size() < count; ++i) {
        std::string host = "10." + std::to_string(i);
        if ((HostIndex::Hash(host, key) & 2047) == 0) hosts.push_back(std::move(host));
    }
    return hosts;
}

std::size_t LongestProbe(const HostIndex& index, const std::vector<std::string>& hosts) {
    std::size_t longest = 0;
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
            EXPECT_EQ(index->FindOrAdd(hosts[i]), std::make_pair(static_cast<std::uint32_t>(i), true));
        }
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            ASSERT_EQ(index->Find(hosts[i]), i);
            ASSERT_EQ(index->Host(static_cast<std::uint32_t>(i)), hosts[i]);
            ASSERT_EQ(index->FindOrAdd(hosts[i]).second, false);
        }
        EXPECT_EQ(index->Find("10.x"), HostIndex::kNotFound);
    }
    // Under the known key every lookup walks the whole cluster; under a
    // fresh key the same hosts spread out.
    EXPECT_GT(LongestProbe(attacked, hosts), 500u);
    EXPECT_LT(LongestProbe(fresh, hosts), 40u);
}

TEST(HostIndex, HostsAreNumberedInOrderOfFirstAppearanceAcrossGrowth) {
    HostIndex index;
    for (std::uint32_t i = 0; i < 100000; ++i) {
        ASSERT_EQ(index.FindOrAdd("h" + std::to_string(i)).first, i);
    }
    EXPECT_EQ(index.Find("h77777"), 77777u);
    EXPECT_EQ(index.FindOrAdd(""), std::make_pair(std::uint32_t{100000}, true));
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find("h1"), HostIndex::kNotFound);
}

}  // namespace
}  // namespace corvantis
