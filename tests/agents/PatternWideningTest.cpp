/*
 * Checks WidenBounds, which opens large {n,m} counts in a pattern to {n,} and leaves small ones
 * and braces that are no count as written. In these cases exactUpTo is kAny when nothing is
 * opened, otherwise the smallest opened bound, and 0 when the opened count follows a group.
 * checked wraps each opened repetition in a new capturing group and is empty when nothing is
 * opened or the counts cannot be read. groupOf maps the pattern's groups to checked's, and each
 * counter names a wrapper group and the bound it lost.
 */
#include "agents/PatternWidening.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvantis {
namespace {

constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

struct WideningCase {
    const char* name;
    const char* pattern;
    const char* widened;
    std::size_t exactUpTo;
    const char* checked;  // "" when the counts cannot be read
    // For "^.{0,100}?(Bot)/.{1,200}x", checked's groups are 1 wrapper, 2 Bot and 3 wrapper, so
    // groupOf is {0, 2} and the counters are {1, 100} and {3, 200}.
    std::vector<int> groupOf;
    std::vector<WidenedPattern::Counter> counters;
};

TEST(PatternWidening, OpensWideBoundsAndNumbersTheCheckedGroups) {
    const WideningCase cases[] = {
        {"no bounds", "(Chrome)/(\\d+)", "(Chrome)/(\\d+)", kAny, "", {}, {}},
        {"narrow bounds stay", "; {0,2}(X{2,8})", "; {0,2}(X{2,8})", kAny, "", {}, {}},
        {"dot opened, greedy and lazy kept",
         "^.{0,100}?(Bot)/.{1,200}x",
         "^.{0,}?(Bot)/.{1,}x",
         100,
         "^(.{0,}?)(Bot)/(.{1,})x",
         {0, 2},
         {{1, 100}, {3, 200}}},
        {"class with bracket and escapes",
         "([^;\\]]{1,30})\\{1,50}",
         "([^;\\]]{1,})\\{1,50}",
         30,
         "(([^;\\]]{1,}))\\{1,50}",
         {0, 1},
         {{2, 30}}},
        {"class holding a brace", "[{]{0,40}", "[{]{0,}", 40, "([{]{0,})", {0}, {{1, 40}}},
        {"escaped atom", "\\d{1,30}", "\\d{1,}", 30, "(\\d{1,})", {0}, {{1, 30}}},
        {"non-capturing groups are not numbered",
         "(?:a|b)([a-z]{0,50})(c)",
         "(?:a|b)([a-z]{0,})(c)",
         50,
         "(?:a|b)(([a-z]{0,}))(c)",
         {0, 1, 3},
         {{2, 50}}},
        {"repeated group with a bound inside", "(?:x[a-z]{0,50})+", "(?:x[a-z]{0,})+", 50, "", {}, {}},
        {"bounded group", "(?:.){0,100}?", "(?:.){0,}?", 0, "", {}, {}},
        {"brace that is no count", "a{,5}b{x}", "a{,5}b{x}", kAny, "", {}, {}},
    };
    for (const WideningCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WidenedPattern w = WidenBounds(c.pattern);
        EXPECT_EQ(w.text, c.widened);
        EXPECT_EQ(w.exactUpTo, c.exactUpTo);
        EXPECT_EQ(w.checked, c.checked);
        // groupOf and counters are compared only when the counts could be read.
        if (*c.checked != '\0') {
            EXPECT_EQ(w.groupOf, c.groupOf);
            ASSERT_EQ(w.counters.size(), c.counters.size());
            for (std::size_t i = 0; i < c.counters.size(); ++i) {
                EXPECT_EQ(w.counters[i].group, c.counters[i].group);
                EXPECT_EQ(w.counters[i].bound, c.counters[i].bound);
            }
        }
    }
}

TEST(PatternWidening, PreferringFewerMakesOpenedRepetitionsLazy) {
    // With true, the greedy .{0,100} is made lazy as it opens, and the already lazy one stays
    // lazy.
    const WidenedPattern w = WidenBounds("^.{0,100}(bot|crawl).{0,20}?x", true);
    EXPECT_EQ(w.text, "^.{0,}?(bot|crawl).{0,}?x");
    EXPECT_EQ(w.checked, "^(.{0,}?)(bot|crawl)(.{0,}?)x");
}

}  // namespace
}  // namespace corvantis
