#pragma once
// The time range of a conversion (--since, --until): two ends in ISO 8601,
// both included, each with or without a zone, against which every line's own
// time stamp is compared. An end with a zone is an instant, compared with the
// line's time converted to UTC; an end without one is read on the log's own
// clock, compared with the line's time as the log wrote it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvantis {

struct TimeBound {
    // Seconds since 1970-01-01 00:00:00: UTC when `zoned`, otherwise on the
    // log's clock.
    std::int64_t seconds = 0;
    bool zoned = false;
};

// Which second an end names.
enum class BoundSide { First, Last };

// An ISO 8601 date ("2024-03-01") or date-time ("2024-03-01T10:00",
// "2024-03-01T10:00:30", "2024-03-01 10:00:30.250"), optionally followed by a
// zone ("Z", "+02:00", "+0200", "+02"). The first second it names, or with
// BoundSide::Last the last one: a date names a whole day, a time without
// seconds a whole minute. No value for any other text.
std::optional<TimeBound> ParseTimeBound(std::string_view text, BoundSide side);

enum class TimeVerdict { Inside, Outside, Unreadable };

struct TimeRange {
    std::optional<TimeBound> since;
    std::optional<TimeBound> until;

    bool Active() const { return since || until; }
    // True when the ends, read on the same kind of clock, exclude every time.
    bool Empty() const;
    // Where a line's time stamp falls, `date` as the log wrote it
    // ("10/Oct/2000:13:55:36 -0700"); Unreadable when it names no time.
    TimeVerdict Classify(std::string_view date) const;
};

}  // namespace corvantis
