/*
 * Maps clock times in seconds since 1970 into hour, day, week (from Monday), month and year
 * buckets. It gives their starts, counts, numbers and labels, and chooses the unit whose bar count
 * fits kMinTimeBars..kMaxTimeBars best. VisitTimes accumulates visits into hour-of-day and
 * day-of-week totals and into per-bucket maps that are given up as the span grows: hours past
 * kMaxHours, days folded into months past kMaxDays, months into years past kMaxMonths. OverTime
 * regroups the finest level still kept into bars of the chosen unit and gives empty buckets a zero
 * count.
 */
#include "analysis/TimeBuckets.h"

#include <algorithm>
#include <chrono>

namespace corvantis {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
// Monday, day-of-week 0, is 4 days before 01/Jan/1970 (a Thursday).
constexpr std::int64_t kThursday = 3;
// Buckets of finer units kept before the span rules them out. Hours are
// chosen only while the days are too few for a chart (under kMinTimeBars),
// or the hours fit one: at most 24 * kMinTimeBars of them. Weeks likewise
// only while months are too few, or when they fit: at most 7 * kMaxTimeBars
// days. Months at most 12 * kMinTimeBars.
constexpr std::size_t kMaxHours = 24 * kMinTimeBars;
constexpr std::size_t kMaxDays = 7 * kMaxTimeBars;
constexpr std::size_t kMaxMonths = 12 * kMinTimeBars;

constexpr std::string_view kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kDayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Division rounding toward minus infinity: clock times before 1970 are negative.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    // Example: -1 s gives quotient 0 and a nonzero remainder of the other sign, so -1: that second
    // lies in the hour that starts at -3600.
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

std::int64_t DayNumber(std::int64_t clock) {
    return FloorDiv(clock, kDay);
}

std::chrono::year_month_day CivilDate(std::int64_t clock) {
    // Day 0 is 1 January 1970; negative days give earlier dates in the proleptic Gregorian
    // calendar.
    return std::chrono::year_month_day(sys_days(days(DayNumber(clock))));
}

std::int64_t StartOfDate(std::chrono::year_month_day date) {
    return static_cast<std::int64_t>(sys_days(date).time_since_epoch().count()) * kDay;
}

// Months since January of year 0: one number per calendar month.
std::int64_t MonthNumber(std::int64_t clock) {
    const auto date = CivilDate(clock);
    // Example: March 2024 is 2024 * 12 + 2 = 24290.
    return std::int64_t{static_cast<int>(date.year())} * 12 + static_cast<unsigned>(date.month()) - 1;
}

std::int64_t StartOfMonthNumber(std::int64_t month) {
    // Floor division keeps negative month numbers right: -1 gives year -1, month 12.
    const auto year = static_cast<int>(FloorDiv(month, 12));
    const auto monthOfYear = static_cast<unsigned>(month - std::int64_t{year} * 12 + 1);
    return StartOfDate(std::chrono::year(year) / std::chrono::month(monthOfYear) / 1);
}

void AppendPadded(std::string& out, long long value, int width) {
    // The sign goes before the zero padding: -5 at width 4 gives "-0005".
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out.push_back('-');
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out.append(digits);
}

// Adds every count of `from` to `to` under the bucket of `unit` it falls in.
void Regroup(const std::unordered_map<std::int64_t, std::uint64_t>& from, TimeUnit unit,
             std::unordered_map<std::int64_t, std::uint64_t>& to) {
    // Counts whose finer buckets share a coarser start are summed into one entry.
    for (const auto& [start, visits] : from) to[TimeBucketStart(unit, start)] += visits;
}

}  // namespace

std::string_view TimeUnitName(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Hour: return "hour";
        case TimeUnit::Day: return "day";
        case TimeUnit::Week: return "week";
        case TimeUnit::Month: return "month";
        case TimeUnit::Year: return "year";
    }
    // Reached only for a value outside the enumeration.
    return "hour";
}

std::int64_t TimeBucketStart(TimeUnit unit, std::int64_t clock) {
    switch (unit) {
        case TimeUnit::Hour: return FloorDiv(clock, kHour) * kHour;
        case TimeUnit::Day: return DayNumber(clock) * kDay;
        // Steps back to Monday: clock 0 is Thursday, day 0 with DayOfWeek 3, so its week starts on
        // day -3, Monday 29 December 1969.
        case TimeUnit::Week: return (DayNumber(clock) - DayOfWeek(clock)) * kDay;
        case TimeUnit::Month: return StartOfMonthNumber(MonthNumber(clock));
        case TimeUnit::Year: return StartOfDate(CivilDate(clock).year() / std::chrono::January / 1);
    }
    return clock;
}

std::int64_t NextTimeBucket(TimeUnit unit, std::int64_t start) {
    switch (unit) {
        case TimeUnit::Hour: return start + kHour;
        case TimeUnit::Day: return start + kDay;
        case TimeUnit::Week: return start + 7 * kDay;
        case TimeUnit::Month: return StartOfMonthNumber(MonthNumber(start) + 1);
        case TimeUnit::Year: return StartOfDate((CivilDate(start).year() + std::chrono::years(1)) / 1 / 1);
    }
    return start;
}

std::uint64_t TimeBucketCount(TimeUnit unit, std::int64_t first, std::int64_t last) {
    // Otherwise at least 1: first 23:00 on day 0 and last 01:00 on day 1 give 2 day buckets.
    if (last < first) return 0;
    std::int64_t steps = 0;
    switch (unit) {
        case TimeUnit::Hour: steps = FloorDiv(last, kHour) - FloorDiv(first, kHour); break;
        case TimeUnit::Day: steps = DayNumber(last) - DayNumber(first); break;
        case TimeUnit::Week:
            // Both week starts are Mondays, so their distance divides by a week exactly.
            steps = (TimeBucketStart(TimeUnit::Week, last) - TimeBucketStart(TimeUnit::Week, first)) / (7 * kDay);
            break;
        case TimeUnit::Month: steps = MonthNumber(last) - MonthNumber(first); break;
        case TimeUnit::Year:
            steps = static_cast<int>(CivilDate(last).year()) - static_cast<int>(CivilDate(first).year());
            break;
    }
    return static_cast<std::uint64_t>(steps) + 1;
}

std::int64_t TimeBucketNumber(TimeUnit unit, std::int64_t clock) {
    switch (unit) {
        case TimeUnit::Hour: return FloorDiv(clock, kHour);
        case TimeUnit::Day: return DayNumber(clock);
        // Adding 3 makes week numbers change on Mondays: day 0 (Thursday) gives 3 / 7 = 0, day 4
        // (Monday 5 January 1970) gives 7 / 7 = 1.
        case TimeUnit::Week: return FloorDiv(DayNumber(clock) + kThursday, 7);
        case TimeUnit::Month: return MonthNumber(clock);
        case TimeUnit::Year: return static_cast<int>(CivilDate(clock).year());
    }
    return 0;
}

TimeUnit ChooseTimeUnit(std::int64_t first, std::int64_t last) {
    // How far a count of bars lies outside kMinTimeBars..kMaxTimeBars, as a
    // ratio: 1 inside.
    const auto misfit = [](std::uint64_t bars) {
        const auto count = static_cast<double>(bars);
        // Too few bars scores kMinTimeBars / bars, too many scores bars / kMaxTimeBars, so both
        // sides compare on one ratio scale.
        if (bars < kMinTimeBars) return static_cast<double>(kMinTimeBars) / count;
        if (bars > kMaxTimeBars) return count / static_cast<double>(kMaxTimeBars);
        return 1.0;
    };
    TimeUnit best = TimeUnit::Hour;
    double bestMisfit = misfit(TimeBucketCount(best, first, last));
    // Units are tried from finer to coarser; a strict improvement is needed to switch.
    for (const TimeUnit unit : {TimeUnit::Day, TimeUnit::Week, TimeUnit::Month, TimeUnit::Year}) {
        const double unitMisfit = misfit(TimeBucketCount(unit, first, last));
        if (unitMisfit < bestMisfit) {  // on a tie the finer bar stays
            best = unit;
            bestMisfit = unitMisfit;
        }
    }
    return best;
}

std::string TimeBucketLabel(TimeUnit unit, std::int64_t start) {
    const auto date = CivilDate(start);
    const std::string_view month = kMonthNames[static_cast<unsigned>(date.month()) - 1];
    const int year = static_cast<int>(date.year());
    std::string label;
    switch (unit) {
        case TimeUnit::Hour:
        case TimeUnit::Day:
        case TimeUnit::Week:
            // Hour, day and week labels read "dd/Mon/yyyy", a week labelled by its Monday; hours
            // add " hh:00".
            AppendPadded(label, static_cast<unsigned>(date.day()), 2);
            label.push_back('/');
            label.append(month);
            label.push_back('/');
            AppendPadded(label, year, 4);
            if (unit == TimeUnit::Hour) {
                label.push_back(' ');
                // Seconds since midnight divided by an hour give the hour of day, 0 to 23.
                AppendPadded(label, (start - DayNumber(start) * kDay) / kHour, 2);
                label.append(":00");
            }
            break;
        case TimeUnit::Month:
            label.append(month);
            label.push_back('/');
            AppendPadded(label, year, 4);
            break;
        case TimeUnit::Year: AppendPadded(label, year, 4); break;
    }
    return label;
}

int DayOfWeek(std::int64_t clock) {
    // Day 0, a Thursday, gives 3, the index of "Thu"; a negative remainder for days before 1970 is
    // wrapped into 0..6.
    const std::int64_t day = (DayNumber(clock) + kThursday) % 7;
    return static_cast<int>(day < 0 ? day + 7 : day);
}

std::string_view DayOfWeekName(int day) {
    // An out-of-range day is clamped to Monday or Sunday rather than read past the table.
    return kDayNames[static_cast<std::size_t>(std::clamp(day, 0, 6))];
}

void VisitTimes::Add(std::int64_t clock, std::uint64_t visits) {
    // m_dated totals the visits added; while it is 0 the clock starts first and last afresh.
    if (m_dated == 0) {
        m_first = clock;
        m_last = clock;
    } else {
        m_first = std::min(m_first, clock);
        m_last = std::max(m_last, clock);
    }
    m_dated += visits;
    m_byHour[static_cast<std::size_t>((clock - DayNumber(clock) * kDay) / kHour)] += visits;
    m_byDay[static_cast<std::size_t>(DayOfWeek(clock))] += visits;

    if (m_hoursLive) {
        m_hours[TimeBucketStart(TimeUnit::Hour, clock)] += visits;
        // Beyond kMaxHours distinct hours the map is emptied, its memory released by the swap, and
        // never filled again.
        if (m_hours.size() > kMaxHours) {  // spans more hours than a chart draws
            m_hoursLive = false;
            Counts().swap(m_hours);
        }
    }
    if (m_daysLive) {
        m_days[TimeBucketStart(TimeUnit::Day, clock)] += visits;
        // While days are within bounds, months and years are not kept.
        if (m_days.size() <= kMaxDays) return;
        m_daysLive = false;  // more days than the weeks of a chart hold
        // Past kMaxDays the days become months; later times go straight to m_months.
        Regroup(m_days, TimeUnit::Month, m_months);
        Counts().swap(m_days);
    } else if (m_monthsLive) {
        m_months[TimeBucketStart(TimeUnit::Month, clock)] += visits;
    } else {
        // Once months are given up only years are counted.
        m_years[TimeBucketStart(TimeUnit::Year, clock)] += visits;
        return;
    }
    // Also reached right after days were folded, so a wide span can give up months on the same
    // call.
    if (m_months.size() > kMaxMonths) {
        m_monthsLive = false;
        Regroup(m_months, TimeUnit::Year, m_years);
        Counts().swap(m_months);
    }
}

TimeUnit VisitTimes::Unit() const {
    return m_dated == 0 ? TimeUnit::Hour : ChooseTimeUnit(m_first, m_last);
}

std::vector<TimeBucket> VisitTimes::OverTime() const {
    std::vector<TimeBucket> bars;
    if (m_dated == 0) return bars;
    const TimeUnit unit = Unit();
    // The finest level still held gives the counts of the chosen unit; the
    // choice guarantees that the level it needs was never given up.
    const Counts& finest = m_hoursLive ? m_hours : m_daysLive ? m_days : m_monthsLive ? m_months : m_years;
    Counts grouped;
    Regroup(finest, unit, grouped);
    const std::int64_t last = TimeBucketStart(unit, m_last);
    bars.reserve(TimeBucketCount(unit, m_first, m_last));
    // Every bucket from the first time's to the last's gets a bar, so gaps show as zero;
    // NextTimeBucket steps months and years by the calendar.
    for (std::int64_t start = TimeBucketStart(unit, m_first); start <= last; start = NextTimeBucket(unit, start)) {
        const auto found = grouped.find(start);
        bars.push_back({start, found == grouped.end() ? 0 : found->second});
    }
    return bars;
}

}  // namespace corvantis
