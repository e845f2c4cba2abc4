/*
 * Tests how ISO 8601 time bounds are parsed and how a since/until range classifies a log's time
 * stamp. A bound without a zone is compared with the line's own wall clock. A zoned bound is
 * compared with the line's time in UTC. kMarch1 anchors the expected seconds, and 36900 is 10:15
 * after midnight (10 * 3600 + 15 * 60).
 */
#include "convert/TimeRange.h"

#include <gtest/gtest.h>

#include <optional>

namespace corvantis {
namespace {

// 2024-03-01T00:00:00 UTC
constexpr std::int64_t kMarch1 = 1709251200;

// A First bound takes the earliest second its text covers, rounding a fraction up to the next
// whole second. A Last bound takes the final second, so a date adds 86399 and a minute adds 59. An
// offset is subtracted to reach UTC, so -0330 adds 12600 seconds. Refused texts include a day that
// does not exist, unpadded fields, 24:00, an hour alone, a dangling fraction mark, a one-digit or
// 24-hour offset, trailing space, the log's own stamp form and empty text.
TEST(TimeRange, ReadsIso8601EndsWithAndWithoutAZone) {
    const struct {
        const char* text;
        BoundSide side;
        std::optional<std::int64_t> seconds;  // none: refused
        // zoned is true when the text carried Z or an offset, whichever side is parsed.
        bool zoned;
    } cases[] = {
        {"2024-03-01", BoundSide::First, kMarch1, false},
        {"2024-03-01", BoundSide::Last, kMarch1 + 86399, false},  // a date is the whole day
        {"2024-03-01T10:15", BoundSide::First, kMarch1 + 36900, false},
        {"2024-03-01T10:15", BoundSide::Last, kMarch1 + 36959, false},  // a minute is whole too
        {"2024-03-01T10:15:30", BoundSide::Last, kMarch1 + 36930, false},
        {"2024-03-01 10:15:30", BoundSide::First, kMarch1 + 36930, false},
        {"2024-03-01t10:15:30", BoundSide::First, kMarch1 + 36930, false},
        {"2024-03-01T10:15:30.250", BoundSide::First, kMarch1 + 36931, false},  // the next whole second
        {"2024-03-01T10:15:30,250", BoundSide::Last, kMarch1 + 36930, false},
        {"2024-03-01T10:15:30.000", BoundSide::First, kMarch1 + 36930, false},
        {"2024-03-01T10:15:30Z", BoundSide::First, kMarch1 + 36930, true},
        {"2024-03-01T10:15:30+02:00", BoundSide::First, kMarch1 + 36930 - 7200, true},
        {"2024-03-01T10:15:30-0330", BoundSide::First, kMarch1 + 36930 + 12600, true},
        {"2024-03-01T10:15+05", BoundSide::First, kMarch1 + 36900 - 18000, true},
        {"2024-03-01Z", BoundSide::First, kMarch1, true},
        {"2024-02-29", BoundSide::First, kMarch1 - 86400, false},
        {"2023-02-29", BoundSide::First, std::nullopt, false},
        {"2024-3-1", BoundSide::First, std::nullopt, false},
        {"2024-03-01T24:00", BoundSide::First, std::nullopt, false},
        {"2024-03-01T10", BoundSide::First, std::nullopt, false},
        {"2024-03-01T10:15:30.", BoundSide::First, std::nullopt, false},
        {"2024-03-01T10:15:30+2", BoundSide::First, std::nullopt, false},
        {"2024-03-01T10:15:30+24:00", BoundSide::First, std::nullopt, false},
        {"2024-03-01 ", BoundSide::First, std::nullopt, false},
        {"01/Mar/2024:10:15:30 +0000", BoundSide::First, std::nullopt, false},
        {"yesterday", BoundSide::First, std::nullopt, false},
        {"", BoundSide::First, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TimeBound> bound = ParseTimeBound(c.text, c.side);
        // ASSERT stops the case before a refused bound could be dereferenced below.
        ASSERT_EQ(bound.has_value(), c.seconds.has_value());
        if (!bound) continue;
        EXPECT_EQ(bound->seconds, *c.seconds);
        EXPECT_EQ(bound->zoned, c.zoned);
    }
}

// A null end leaves that side open. Since is read as a First bound and until as a Last bound, so a
// refused text also leaves its side unset.
TimeRange Range(const char* since, const char* until) {
    TimeRange range;
    if (since) range.since = ParseTimeBound(since, BoundSide::First);
    if (until) range.until = ParseTimeBound(until, BoundSide::Last);
    return range;
}

// Unzoned bounds ignore the line's offset, so 10:30 +0530 and 10:30 -0800 both meet 10:30. For
// zoned bounds 16:00 +0530 and 02:30 -0800 are both 10:30 UTC, and an until of 12:00+01:00 is
// 11:00 UTC. A stamp with no offset, a full month name, 31 February or empty text is Unreadable.
TEST(TimeRange, KeepsBothEndsAndComparesEachLineOnItsOwnClockOrInUtc) {
    const struct {
        const char* since;
        const char* until;
        const char* date;  // as the log wrote it
        TimeVerdict verdict;
    } cases[] = {
        // The first and the last second are inside.
        {"2024-03-01T10:00:00", "2024-03-01T10:59:59", "01/Mar/2024:10:00:00 +0000", TimeVerdict::Inside},
        {"2024-03-01T10:00:00", "2024-03-01T10:59:59", "01/Mar/2024:10:59:59 +0000", TimeVerdict::Inside},
        {"2024-03-01T10:00:00", "2024-03-01T10:59:59", "01/Mar/2024:09:59:59 +0000", TimeVerdict::Outside},
        {"2024-03-01T10:00:00", "2024-03-01T10:59:59", "01/Mar/2024:11:00:00 +0000", TimeVerdict::Outside},
        {"2024-03-01", "2024-03-01", "01/Mar/2024:23:59:59 +0000", TimeVerdict::Inside},
        {"2024-03-01", "2024-03-01", "02/Mar/2024:00:00:00 +0000", TimeVerdict::Outside},
        // Without a zone, the log's own clock: 10:30 in every zone of the log.
        {"2024-03-01T10:30", nullptr, "01/Mar/2024:10:30:00 +0530", TimeVerdict::Inside},
        {"2024-03-01T10:30", nullptr, "01/Mar/2024:10:29:59 -0800", TimeVerdict::Outside},
        // With one, the line's time in UTC: zones on both sides of UTC.
        {"2024-03-01T10:30Z", nullptr, "01/Mar/2024:16:00:00 +0530", TimeVerdict::Inside},
        {"2024-03-01T10:30Z", nullptr, "01/Mar/2024:15:59:59 +0530", TimeVerdict::Outside},
        {"2024-03-01T10:30Z", nullptr, "01/Mar/2024:02:30:00 -0800", TimeVerdict::Inside},
        {"2024-03-01T10:30Z", nullptr, "01/Mar/2024:02:29:59 -0800", TimeVerdict::Outside},
        {nullptr, "2024-03-01T12:00:00+01:00", "01/Mar/2024:11:00:00 +0000", TimeVerdict::Inside},
        {nullptr, "2024-03-01T12:00:00+01:00", "01/Mar/2024:11:00:01 +0000", TimeVerdict::Outside},
        // A time that does not read is neither inside nor outside.
        {"2024-03-01", nullptr, "01/Mar/2024:10:00:00", TimeVerdict::Unreadable},
        {"2024-03-01", nullptr, "01/March/2024:10:00:00 +0000", TimeVerdict::Unreadable},
        {"2024-03-01", nullptr, "31/Feb/2024:10:00:00 +0000", TimeVerdict::Unreadable},
        {"2024-03-01", nullptr, "", TimeVerdict::Unreadable},
    };
    for (const auto& c : cases) {
        // A dash in the trace marks an open end.
        SCOPED_TRACE(std::string(c.since ? c.since : "-") + " .. " + (c.until ? c.until : "-") + ": " + c.date);
        EXPECT_EQ(Range(c.since, c.until).Classify(c.date), c.verdict);
    }
}

// Only two unzoned ends with since after until make a range empty. A since and until on the same
// date cover that whole day. A zoned end against an unzoned one cannot be compared without a
// line's offset. A range with no ends is not active.
TEST(TimeRange, KnowsARangeThatExcludesEveryTime) {
    EXPECT_TRUE(Range("2024-03-02", "2024-03-01").Empty());
    EXPECT_FALSE(Range("2024-03-01", "2024-03-01").Empty());
    EXPECT_FALSE(Range("2024-03-02T00:00Z", "2024-03-01").Empty());  // clocks apart: the log decides
    EXPECT_FALSE(Range(nullptr, "2024-03-01").Empty());
    EXPECT_FALSE(TimeRange().Active());
}

}  // namespace
}  // namespace corvantis
