#pragma once
// When the visits came: counts per bar of a chart over time, by hour of the
// day and by day of the week, for the report and the window alike.
//
// Times are the log's own clock: a visit's date "31/Mar/2005:14:05:09 +0300"
// counts at 14:05:09 of that day, whatever its zone (LogClockTime in
// convert/LogTime.h reads it), so that the hours shown are the hours the log
// shows. A clock time is held as seconds since 01/Jan/1970 00:00:00 on that
// clock, on the Gregorian calendar applied to all years.
//
// The chart's bar is the one of hour, day, week (from Monday), month and
// year that draws the whole span in kMinTimeBars to kMaxTimeBars bars, the
// finest when several do; when none does, the one that comes nearest (by
// ratio). A day's log gets 24 hours, ten days 240 hours, three weeks 21 days,
// a year 53 weeks, ten years 120 months: from 15 bars (days of a log of 15
// days) to about 340 (hours of two weeks) once the log spans a day, but for
// a log of more than 200 years, which gets a bar per year.
//
// Typical use:
//
//   VisitTimes times;
//   for (each visit) {
//       if (auto clock = LogClockTime(date)) times.Add(*clock); else times.AddUndated();
//   }
//   for (const TimeBucket& bar : times.OverTime()) draw(TimeBucketLabel(times.Unit(), bar.start), bar.visits);

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvantis {

enum class TimeUnit { Hour, Day, Week, Month, Year };

inline constexpr std::uint64_t kMinTimeBars = 24;
inline constexpr std::uint64_t kMaxTimeBars = 200;

// "hour", "day", "week", "month" or "year".
std::string_view TimeUnitName(TimeUnit unit);

// The bar for visits from `first` to `last` (first <= last).
TimeUnit ChooseTimeUnit(std::int64_t first, std::int64_t last);
// The start of the bucket of `unit` that holds `clock`.
std::int64_t TimeBucketStart(TimeUnit unit, std::int64_t clock);
// The start of the bucket after the one that starts at `start`.
std::int64_t NextTimeBucket(TimeUnit unit, std::int64_t start);
// How many buckets of `unit` run from the one holding `first` to the one
// holding `last`, both included.
std::uint64_t TimeBucketCount(TimeUnit unit, std::int64_t first, std::int64_t last);
// The number of the bucket of `unit` that holds `clock`, counted so that
// round steps fall on round times: hours and days since 01/Jan/1970, weeks
// since Monday 29/Dec/1969, months since January of year 0, and the year.
// A chart puts a label under every k-th bucket by it.
std::int64_t TimeBucketNumber(TimeUnit unit, std::int64_t clock);
// A bucket in the log's own date style: "31/Mar/2005 14:00" (hour),
// "31/Mar/2005" (day and week, the week's Monday), "Mar/2005", "2005".
std::string TimeBucketLabel(TimeUnit unit, std::int64_t start);

// Day of the week of `clock`, 0 for Monday to 6 for Sunday, and its name.
int DayOfWeek(std::int64_t clock);
std::string_view DayOfWeekName(int day);  // "Mon" .. "Sun"

struct TimeBucket {
    std::int64_t start = 0;  // clock time of the bucket's first second
    std::uint64_t visits = 0;

    bool operator==(const TimeBucket&) const = default;
};

// Visit counts by time, in memory that does not grow with the log: at most
// about 2,300 counters whatever the number of visits or their span (the
// finest counts are given up as soon as the span rules them out).
class VisitTimes {
public:
    void Add(std::int64_t clock, std::uint64_t visits = 1);
    // Visits whose date does not read: counted, in no chart.
    void AddUndated(std::uint64_t visits = 1) { m_undated += visits; }

    std::uint64_t Dated() const { return m_dated; }
    std::uint64_t Undated() const { return m_undated; }
    // The earliest and latest clock times added; only when Dated() > 0.
    std::int64_t First() const { return m_first; }
    std::int64_t Last() const { return m_last; }

    // ChooseTimeUnit of the span; Hour when nothing is dated.
    TimeUnit Unit() const;
    // One bucket of Unit() for every bar from First() to Last(), empty ones
    // included; empty when nothing is dated.
    std::vector<TimeBucket> OverTime() const;
    // Visits by hour of the day (0..23) and by day of the week (Monday first).
    const std::array<std::uint64_t, 24>& ByHourOfDay() const { return m_byHour; }
    const std::array<std::uint64_t, 7>& ByDayOfWeek() const { return m_byDay; }

private:
    using Counts = std::unordered_map<std::int64_t, std::uint64_t>;

    // Each level holds counts per bucket of its unit while the span could
    // still be charted in that unit (or, for days, in weeks); once it cannot,
    // the level is emptied and stays so.
    Counts m_hours;
    Counts m_days;    // then given to m_months
    Counts m_months;  // then given to m_years
    Counts m_years;
    bool m_hoursLive = true;
    bool m_daysLive = true;
    bool m_monthsLive = true;

    std::array<std::uint64_t, 24> m_byHour = {};
    std::array<std::uint64_t, 7> m_byDay = {};
    std::uint64_t m_dated = 0;
    std::uint64_t m_undated = 0;
    std::int64_t m_first = 0;
    std::int64_t m_last = 0;
};

}  // namespace corvantis
