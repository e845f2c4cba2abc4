#include "analysis/TopCounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <random>

namespace corvantis {

void PrintTo(const TopEntry& entry, std::ostream* out) {
    *out << "{\"" << entry.text << "\", " << entry.count << ", " << entry.error << "}";
}

namespace {

// A stream of texts with a few frequent ones and a long tail, the shape of
// entry pages and referrers.
std::vector<std::string> SkewedStream(std::size_t length, int distinct, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> texts;
    texts.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Rank r is drawn about as often as 1/r.
        const double u = std::uniform_real_distribution<double>(0, 1)(random);
        const int rank = static_cast<int>(std::pow(static_cast<double>(distinct), u));
        texts.push_back("/page/" + std::to_string(rank));
    }
    return texts;
}

std::map<std::string, std::uint64_t> TrueCounts(const std::vector<std::string>& texts) {
    std::map<std::string, std::uint64_t> counts;
    for (const std::string& text : texts) ++counts[text];
    return counts;
}

// The oracle's largest counts, in TopCounts' order.
std::vector<TopEntry> TrueTop(const std::map<std::string, std::uint64_t>& counts, std::size_t n) {
    std::vector<TopEntry> all;
    for (const auto& [text, count] : counts) all.push_back({text, count, 0});
    std::stable_sort(all.begin(), all.end(), [](const TopEntry& a, const TopEntry& b) { return a.count > b.count; });
    all.resize(std::min(n, all.size()));
    return all;
}

TEST(TopCounts, IsExactWhileTheCountersSuffice) {
    const std::vector<std::string> texts = SkewedStream(50000, 900, 1);
    const auto counts = TrueCounts(texts);
    TopCounts top(counts.size());
    for (const std::string& text : texts) top.Add(text);
    EXPECT_TRUE(top.Exact());
    EXPECT_EQ(top.Total(), texts.size());
    EXPECT_EQ(top.Distinct(), counts.size());
    EXPECT_EQ(top.Top(counts.size()), TrueTop(counts, counts.size()));
    EXPECT_EQ(top.Top(25), TrueTop(counts, 25));
}

// Fewer counters than texts: every count held bounds the true one from above
// and, less its error, from below; every text seen more than total/capacity
// times is held.
TEST(TopCounts, BoundsEveryCountWhenCountersChangeHands) {
    for (const std::size_t capacity : {1u, 2u, 10u, 100u, 1000u}) {
        SCOPED_TRACE(capacity);
        const std::vector<std::string> texts = SkewedStream(60000, 20000, static_cast<unsigned>(capacity));
        const auto counts = TrueCounts(texts);
        TopCounts top(capacity);
        for (const std::string& text : texts) top.Add(text);
        EXPECT_FALSE(top.Exact());
        EXPECT_EQ(top.Total(), texts.size());
        const std::vector<TopEntry> held = top.Top(capacity);
        ASSERT_EQ(held.size(), capacity);
        std::uint64_t sum = 0;
        for (const TopEntry& entry : held) {
            const std::uint64_t truth = counts.at(entry.text);
            EXPECT_LE(truth, entry.count) << entry.text;
            EXPECT_LE(entry.count - entry.error, truth) << entry.text;
            sum += entry.count;
        }
        EXPECT_EQ(sum, texts.size());  // the counts always add up to the stream
        for (const auto& [text, count] : counts) {
            if (count * capacity <= texts.size()) continue;
            EXPECT_TRUE(std::any_of(held.begin(), held.end(), [&](const TopEntry& e) { return e.text == text; }))
                << text << " seen " << count << " times";
        }
    }
}

TEST(TopCounts, OrdersEqualCountsByTextAndAddsWeights) {
    TopCounts top(10);
    for (const char* text : {"b", "a", "c", "b", "a"}) top.Add(text);
    top.Add("d", 7);
    top.Add("c", 2);
    const std::vector<TopEntry> expected = {{"d", 7, 0}, {"c", 3, 0}, {"a", 2, 0}, {"b", 2, 0}};
    EXPECT_EQ(top.Top(10), expected);
    EXPECT_EQ(top.Top(2), std::vector<TopEntry>(expected.begin(), expected.begin() + 2));
    EXPECT_EQ(top.Total(), 14u);
    EXPECT_TRUE(TopCounts().Top(5).empty());
}

TEST(TopCounts, CountsALongTextByItsBeginningCutBetweenCharacters) {
    TopCounts top(10, 8);
    top.Add("/abcdefgh-one");
    top.Add("/abcdefgh-two");
    top.Add("/abcdef\xc3\xa9-three");  // é would straddle the cut: cut before it
    top.Add("/abcdefg");               // exactly the limit: kept whole
    const std::vector<TopEntry> expected = {
        {"/abcdefg\xe2\x80\xa6", 2, 0}, {"/abcdefg", 1, 0}, {"/abcdef\xe2\x80\xa6", 1, 0}};
    EXPECT_EQ(top.Top(10), expected);
}

// The table of texts reuses its cells as counters change hands; a long run
// of one-off texts must leave every held text findable.
TEST(TopCounts, KeepsFindingHeldTextsThroughManyReplacements) {
    TopCounts top(64);
    for (int round = 0; round < 200; ++round) {
        top.Add("/home");
        for (int i = 0; i < 50; ++i) top.Add("/once/" + std::to_string(round * 50 + i));
    }
    const std::vector<TopEntry> first = top.Top(1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].text, "/home");
    EXPECT_GE(first[0].count, 200u);
    EXPECT_LE(first[0].count - first[0].error, 200u);
}

}  // namespace
}  // namespace corvantis
