/*
 * Checks how visit times are cut into hour, day, week, month and year bars: which unit a span
 * gets, how many bars it draws, where each bar starts, how it is labelled and numbered, and the
 * hour-of-day and day-of-week counts. Clock builds each expected time from the standard calendar,
 * so expectations do not come from the code under test. Each test feeds times to a VisitTimes and
 * compares OverTime, Unit and its counts with the free functions. Those are ChooseTimeUnit,
 * TimeBucketCount, TimeBucketStart and NextTimeBucket. Sum checks that the bars together hold
 * every dated visit.
 */
#include "analysis/TimeBuckets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <numeric>

namespace corvantis {
namespace {

// Clock seconds of a date and time, through the standard calendar rather
// than the code under test.
std::int64_t Clock(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    // sys_days counts days from 1 January 1970 in the proleptic Gregorian calendar and is negative
    // before it, so Clock(1969, 12, 31, 23, 59) is -60.
    const std::chrono::sys_days date = std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
    // The day count is widened to 64 bits before the multiply: 31 December 9999 is about 2.9
    // million days, or about 2.5e11 seconds, which does not fit in 32 bits.
    return std::int64_t{date.time_since_epoch().count()} * 86400 + hour * 3600 + minute * 60 + second;
}

std::uint64_t Sum(const std::vector<TimeBucket>& bars) {
    return std::accumulate(bars.begin(), bars.end(), std::uint64_t{0},
                           [](std::uint64_t total, const TimeBucket& bar) { return total + bar.visits; });
}

// One span of visits: its earliest and latest clock seconds, the unit expected for it, the number
// of bars it should draw and the label of its first bar.
struct SpanCase {
    const char* name;
    std::int64_t first;
    std::int64_t last;
    TimeUnit unit;
    std::uint64_t bars;
    const char* firstLabel;
};

// The bar follows the span: the finest unit that draws it in at most 200 bars.
TEST(TimeBuckets, ChoosesTheBarFromTheSpan) {
    // The cases sit on both sides of each change of unit. 201 hours stays in hours because days
    // would draw only 9 bars, while 15 days switch to 15 day bars. 201 days go to weeks, starting
    // on Monday 27 December 2004. Years never give way, so 9900 years draw 9900 bars.
    const SpanCase cases[] = {
        {"all visits in one second", Clock(2005, 3, 31, 14, 5, 9), Clock(2005, 3, 31, 14, 5, 9), TimeUnit::Hour, 1,
         "31/Mar/2005 14:00"},
        {"one minute", Clock(2005, 3, 31, 14, 5, 9), Clock(2005, 3, 31, 14, 6, 9), TimeUnit::Hour, 1,
         "31/Mar/2005 14:00"},
        {"one minute across an hour", Clock(2005, 3, 31, 14, 59, 30), Clock(2005, 3, 31, 15, 0, 30), TimeUnit::Hour, 2,
         "31/Mar/2005 14:00"},
        {"one day", Clock(2005, 3, 31), Clock(2005, 3, 31, 23, 59, 59), TimeUnit::Hour, 24, "31/Mar/2005 00:00"},
        {"a day from noon to noon", Clock(2005, 3, 31, 12), Clock(2005, 4, 1, 12), TimeUnit::Hour, 25,
         "31/Mar/2005 12:00"},
        {"200 hours", Clock(2005, 3, 1), Clock(2005, 3, 9, 7, 59, 59), TimeUnit::Hour, 200, "01/Mar/2005 00:00"},
        {"201 hours: 9 days would be too few", Clock(2005, 3, 1), Clock(2005, 3, 9, 8), TimeUnit::Hour, 201,
         "01/Mar/2005 00:00"},
        {"14 days", Clock(2005, 3, 1), Clock(2005, 3, 14, 23, 59, 59), TimeUnit::Hour, 336, "01/Mar/2005 00:00"},
        {"15 days", Clock(2005, 3, 1), Clock(2005, 3, 15, 23, 59, 59), TimeUnit::Day, 15, "01/Mar/2005"},
        {"40 days", Clock(2005, 3, 1, 6), Clock(2005, 4, 9, 18), TimeUnit::Day, 40, "01/Mar/2005"},
        {"200 days", Clock(2005, 1, 1), Clock(2005, 7, 19, 23), TimeUnit::Day, 200, "01/Jan/2005"},
        {"201 days: weeks from Monday", Clock(2005, 1, 1), Clock(2005, 7, 20), TimeUnit::Week, 30, "27/Dec/2004"},
        {"3 years", Clock(2003, 1, 1), Clock(2005, 12, 31, 23, 59, 59), TimeUnit::Week, 157, "30/Dec/2002"},
        {"4 years", Clock(2002, 1, 1), Clock(2005, 12, 31), TimeUnit::Month, 48, "Jan/2002"},
        {"10 years", Clock(1996, 1, 1), Clock(2005, 12, 31), TimeUnit::Month, 120, "Jan/1996"},
        {"21 years", Clock(1985, 1, 1), Clock(2005, 12, 31), TimeUnit::Year, 21, "1985"},
        {"300 years", Clock(1706, 5, 1), Clock(2005, 3, 31), TimeUnit::Year, 300, "1706"},
        {"before 1970: no 29 February in 1900", Clock(1900, 2, 28), Clock(1900, 3, 1), TimeUnit::Hour, 25,
         "28/Feb/1900 00:00"},
        {"across 1970", Clock(1969, 12, 31, 23, 30), Clock(1970, 1, 1, 0, 30), TimeUnit::Hour, 2, "31/Dec/1969 23:00"},
        {"the whole calendar", Clock(100, 1, 1), Clock(9999, 12, 31, 23, 59, 59), TimeUnit::Year, 9900, "0100"},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseTimeUnit(c.first, c.last), c.unit);
        EXPECT_EQ(TimeBucketCount(c.unit, c.first, c.last), c.bars);

        VisitTimes times;
        // The last time is added first and the first time with a weight of 2, so the order of the
        // calls must not matter.
        times.Add(c.last);
        times.Add(c.first, 2);
        EXPECT_EQ(times.Unit(), c.unit);
        const std::vector<TimeBucket> bars = times.OverTime();
        ASSERT_EQ(bars.size(), c.bars);
        EXPECT_EQ(TimeBucketLabel(c.unit, bars.front().start), c.firstLabel);
        // Bars start on unit boundaries, not on the visits themselves, e.g. 14:05:09 falls in the
        // bar starting at 14:00.
        EXPECT_EQ(bars.front().start, TimeBucketStart(c.unit, c.first));
        EXPECT_EQ(bars.back().start, TimeBucketStart(c.unit, c.last));
        // The first bar holds the two visits at `first` and, when the span fits in one bar, the
        // one at `last` as well.
        EXPECT_EQ(bars.front().visits, c.bars == 1 ? 3u : 2u);
        EXPECT_EQ(Sum(bars), 3u);
        // Bars are contiguous with no gaps: empty buckets between the ends are drawn with zero
        // visits, which is why Sum still comes to 3.
        for (std::size_t i = 1; i < bars.size(); ++i) {
            ASSERT_EQ(bars[i].start, NextTimeBucket(c.unit, bars[i - 1].start));
        }
    }
}

TEST(TimeBuckets, LabelsABucketInTheLogsDateStyle) {
    // 31 March 2005 is a Thursday, so its week bar starts on Monday 28 March.
    const std::int64_t thursday = Clock(2005, 3, 31, 14, 5, 9);
    const struct {
        TimeUnit unit;
        const char* label;
    } cases[] = {{TimeUnit::Hour, "31/Mar/2005 14:00"},
                 {TimeUnit::Day, "31/Mar/2005"},
                 {TimeUnit::Week, "28/Mar/2005"},
                 {TimeUnit::Month, "Mar/2005"},
                 {TimeUnit::Year, "2005"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(TimeUnitName(c.unit));
        EXPECT_EQ(TimeBucketLabel(c.unit, TimeBucketStart(c.unit, thursday)), c.label);
    }
    // Hours are numbered from 1970-01-01 00:00: the 24 hours of 1 January plus 6 give 30, and the
    // minutes do not count.
    EXPECT_EQ(TimeBucketNumber(TimeUnit::Hour, Clock(1970, 1, 2, 6, 59)), 30);
    // Numbers before 1970 round down, not toward zero: 23:59 on 31 December 1969 is hour -1 and
    // day -1, not 0.
    EXPECT_EQ(TimeBucketNumber(TimeUnit::Hour, Clock(1969, 12, 31, 23, 59)), -1);
    EXPECT_EQ(TimeBucketNumber(TimeUnit::Day, Clock(1969, 12, 31, 23, 59)), -1);
    // Week 0 is the one starting Monday 29 December 1969, so the Sunday before it falls in week -1
    // and Monday 5 January 1970 starts week 1.
    EXPECT_EQ(TimeBucketNumber(TimeUnit::Week, Clock(1969, 12, 29)), 0);  // a Monday
    EXPECT_EQ(TimeBucketNumber(TimeUnit::Week, Clock(1969, 12, 28, 23)), -1);
    EXPECT_EQ(TimeBucketNumber(TimeUnit::Week, Clock(1970, 1, 5)), 1);
    // Months are numbered as year times 12 plus the month counted from 0, so March 2005 is 2005 *
    // 12 + 2.
    EXPECT_EQ(TimeBucketNumber(TimeUnit::Month, thursday), 2005 * 12 + 2);
    EXPECT_EQ(TimeBucketNumber(TimeUnit::Year, thursday), 2005);
    EXPECT_EQ(DayOfWeekName(DayOfWeek(thursday)), "Thu");
    EXPECT_EQ(DayOfWeekName(DayOfWeek(Clock(1969, 12, 31, 23, 59, 59))), "Wed");
    EXPECT_EQ(DayOfWeekName(DayOfWeek(Clock(100, 1, 1))), "Fri");
}

TEST(TimeBuckets, CountsByHourOfDayAndDayOfWeek) {
    VisitTimes times;
    times.Add(Clock(2005, 3, 31, 14, 5, 9));      // Thursday
    times.Add(Clock(2005, 4, 3, 14, 59, 59), 2);  // Sunday
    times.Add(Clock(1969, 12, 29, 0, 0, 0));      // Monday, before 1970
    times.Add(Clock(1969, 12, 31, 23, 59, 59));   // Wednesday
    // Undated visits are counted apart: they are not in Dated, First, Last or either distribution.
    times.AddUndated(5);
    // Dated adds the weights: 1 + 2 + 1 + 1 = 5.
    EXPECT_EQ(times.Dated(), 5u);
    EXPECT_EQ(times.Undated(), 5u);
    EXPECT_EQ(times.First(), Clock(1969, 12, 29));
    EXPECT_EQ(times.Last(), Clock(2005, 4, 3, 14, 59, 59));
    // Hour 14 gets the Thursday visit plus the Sunday visit of weight 2, giving 3.
    std::array<std::uint64_t, 24> hours = {};
    hours[0] = 1;
    hours[14] = 3;
    hours[23] = 1;
    EXPECT_EQ(times.ByHourOfDay(), hours);
    // Index 0 is Monday: Monday 1, Wednesday 1, Thursday 1 and Sunday 2.
    const std::array<std::uint64_t, 7> days = {1, 0, 1, 1, 0, 0, 2};
    EXPECT_EQ(times.ByDayOfWeek(), days);
}

TEST(TimeBuckets, NothingDatedDrawsNoBars) {
    VisitTimes times;
    times.AddUndated();
    EXPECT_EQ(times.Dated(), 0u);
    EXPECT_TRUE(times.OverTime().empty());
    // With nothing dated, Unit falls back to Hour.
    EXPECT_EQ(times.Unit(), TimeUnit::Hour);
}

// Many visits spread thinly: the finer counts are given up along the way,
// and every bar still holds exactly its visits.
TEST(TimeBuckets, KeepsExactBarsWhileGivingUpFinerCounts) {
    // Visits fall at `first + i * step` for each i below `count`.
    struct Spread {
        const char* name;
        std::int64_t first;
        std::int64_t step;
        int count;
        TimeUnit unit;
        std::uint64_t fullBar;  // visits in a bar away from the ends
    } spreads[] = {
        {"every hour for 8 days", Clock(2005, 3, 1), 3600, 8 * 24, TimeUnit::Hour, 1},
        {"every hour for 40 days", Clock(2005, 3, 1), 3600, 40 * 24, TimeUnit::Day, 24},
        {"every hour for 3 years", Clock(2003, 1, 6), 3600, 3 * 365 * 24, TimeUnit::Week, 168},
        {"every day for 10 years", Clock(1996, 1, 1, 12), 86400, 3650, TimeUnit::Month, 0},
        {"every 30 days for 300 years", Clock(1700, 1, 1), 30 * 86400, 3650, TimeUnit::Year, 0},
    };
    for (const Spread& s : spreads) {
        SCOPED_TRACE(s.name);
        VisitTimes times;
        // Out of order, as visits of many visitors are.
        for (int i = 0; i < s.count; i += 2) times.Add(s.first + i * s.step);
        // Even steps go in first, then odd ones, so times arrive out of order.
        for (int i = 1; i < s.count; i += 2) times.Add(s.first + i * s.step);
        EXPECT_EQ(times.Unit(), s.unit);
        const std::vector<TimeBucket> bars = times.OverTime();
        EXPECT_EQ(Sum(bars), static_cast<std::uint64_t>(s.count));
        if (s.unit != TimeUnit::Year) {  // years: one bar each, however many
            EXPECT_LE(bars.size(), kMaxTimeBars);
        }
        // A fullBar of 0 skips the check, because month and year bars differ in length.
        if (s.fullBar != 0) {
            EXPECT_EQ(bars[1].visits, s.fullBar);
        }
        if (s.unit == TimeUnit::Month) {
            EXPECT_EQ(bars.size(), 120u);
            // Daily visits from 1 January 1996 put 29 in the second bar, because 1996 is a leap
            // year.
            EXPECT_EQ(bars[1].visits, 29u);  // February 1996
        }
    }
}

// Spans from an hour to centuries, visits spread evenly over each: every bar
// holds exactly the visits that fall in it (so the counts it needed were
// kept), and once the log spans a day the bars are not far from 24 to 200.
TEST(TimeBuckets, EveryBarHoldsItsVisitsWhateverTheSpan) {
    // The start is at 13:20, off every bar boundary, so the first and last bars are partial.
    const std::int64_t start = Clock(1990, 6, 15, 13, 20);
    // Each span is 7% longer than the last, from one hour up to 200 years, giving about 212 spans.
    for (double hours = 1; hours < 24.0 * 365 * 200; hours *= 1.07) {
        const auto span = static_cast<std::int64_t>(hours * 3600);
        SCOPED_TRACE(span);
        VisitTimes times;
        // The expected counts are keyed by TimeBucketStart, worked out apart from VisitTimes.
        std::map<std::int64_t, std::uint64_t> expected;
        const TimeUnit unit = ChooseTimeUnit(start, start + span);
        for (int i = 0; i <= 3000; ++i) {
            // 3001 is prime and 7919 is not a multiple of it, so (i * 7919) % 3001 visits each of
            // 0..3000 once. Every point span * k / 3000 is added exactly once, start and start +
            // span included, in scrambled order.
            const std::int64_t clock = start + span * ((i * 7919) % 3001) / 3000;  // out of order
            times.Add(clock);
            ++expected[TimeBucketStart(unit, clock)];
        }
        ASSERT_EQ(times.Unit(), unit);
        const std::vector<TimeBucket> bars = times.OverTime();
        // Because both ends are among the visits, the bar count must equal TimeBucketCount over
        // the whole span.
        ASSERT_EQ(bars.size(), TimeBucketCount(unit, start, start + span));
        if (span >= 86400) {  // near the 24 to 200 bars asked for
            EXPECT_GE(bars.size(), 15u);
            EXPECT_LE(bars.size(), 345u);
        }
        for (const TimeBucket& bar : bars) {
            const auto found = expected.find(bar.start);
            // A bar with no expected entry must hold zero visits.
            ASSERT_EQ(bar.visits, found == expected.end() ? 0 : found->second) << TimeBucketLabel(unit, bar.start);
        }
        EXPECT_EQ(Sum(bars), 3001u);
    }
}

}  // namespace
}  // namespace corvantis
