/*
 * Parses the --since and --until ends by hand, digit by digit, into seconds on one of two clocks,
 * and places a log line's date against them. ParseTimeBound widens an end to the last second it
 * covers when asked. Classify reads the line's date once as UTC and, only when some end is
 * unzoned, once more as the written clock.
 */
#include "convert/TimeRange.h"

#include "convert/LogTime.h"

namespace corvantis {
namespace {

// Reads exactly `count` digits at `at` into `value`.
bool Digits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
    // Fails when fewer than `count` bytes remain or any of them is not a digit; `at` moves only on
    // success.
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

bool Take(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

// The zone at `at` to the end of the text, as seconds east of UTC.
bool ReadZone(std::string_view text, std::size_t& at, std::int64_t& offset) {
    if (Take(text, at, 'Z') || Take(text, at, 'z')) {
        offset = 0;
        return at == text.size();
    }
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return false;
    const int sign = text[at++] == '-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!Digits(text, at, 2, hours)) return false;
    // Minutes are optional, and so is the colon before them: "+02", "+0200" and "+02:00" all end
    // here with 7200 seconds.
    if (at < text.size()) {
        Take(text, at, ':');
        if (!Digits(text, at, 2, minutes)) return false;
    }
    if (at != text.size() || hours > 23 || minutes > 59) return false;
    offset = sign * (hours * 3600 + minutes * 60);
    return true;
}

}  // namespace

std::optional<TimeBound> ParseTimeBound(std::string_view text, BoundSide side) {
    std::size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(text, at, 4, year) || !Take(text, at, '-') || !Digits(text, at, 2, month) || !Take(text, at, '-') ||
        !Digits(text, at, 2, day)) {
        return std::nullopt;
    }
    // How much of the last unit the text leaves open, in seconds.
    std::int64_t span = 86400;
    bool fraction = false;
    // A date alone keeps span at one day; hours and minutes narrow it to 60 seconds, seconds to 1.
    if (at < text.size() && (text[at] == 'T' || text[at] == 't' || text[at] == ' ')) {
        ++at;
        if (!Digits(text, at, 2, hour) || !Take(text, at, ':') || !Digits(text, at, 2, minute)) return std::nullopt;
        span = 60;
        if (Take(text, at, ':')) {
            if (!Digits(text, at, 2, second)) return std::nullopt;
            span = 1;
            if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
                const std::size_t start = ++at;
                while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                    // Only a nonzero digit counts, so "10:00:30.000" names the same second as
                    // "10:00:30".
                    fraction = fraction || text[at] != '0';
                    ++at;
                }
                if (at == start) return std::nullopt;
            }
        }
    }
    std::int64_t offset = 0;
    const bool zoned = at < text.size();
    if (zoned && !ReadZone(text, at, offset)) return std::nullopt;

    const LogDateTime first = LogDateTime::FromFields(year, month, day, hour, minute, second);
    // Fields that LogDateTime does not accept, or a year below 1, give no value.
    if (!first.IsValid() || year < 1) return std::nullopt;
    std::int64_t seconds = first.SecondsSinceEpoch();
    // Log times are whole seconds: a fraction moves the first end to the next one.
    if (side == BoundSide::First && fraction) seconds += 1;
    // "2024-03-01" as Last adds 86399, landing on 23:59:59 of that day, so both ends include the
    // whole unit they name.
    if (side == BoundSide::Last) seconds += span - 1;
    // Local seconds minus the offset give UTC: 10:00 at +02:00 becomes 08:00.
    return TimeBound{seconds - offset, zoned};
}

bool TimeRange::Empty() const {
    // A zoned and an unzoned end are never compared, as their seconds lie on different clocks.
    return since && until && since->zoned == until->zoned && since->seconds > until->seconds;
}

TimeVerdict TimeRange::Classify(std::string_view date) const {
    const std::size_t blank = date.find(' ');
    // The date and its zone are split at the first blank; a date without one cannot be read.
    if (blank == std::string_view::npos) return TimeVerdict::Unreadable;
    const std::string_view dateToken = date.substr(0, blank), zoneToken = date.substr(blank + 1);
    const LogDateTime utc = ParseLogTime(dateToken, zoneToken);
    if (!utc.IsValid()) return TimeVerdict::Unreadable;
    LogDateTime clock;
    // The second parse is done only when some end is unzoned, since zoned ends need only the UTC
    // value.
    if ((since && !since->zoned) || (until && !until->zoned)) {
        // The same fields in a zone of no offset: the clock as written.
        clock = ParseLogTime(dateToken, "+0000");
        if (!clock.IsValid()) return TimeVerdict::Unreadable;
    }
    auto secondsFor = [&](const TimeBound& bound) {
        return bound.zoned ? utc.SecondsSinceEpoch() : clock.SecondsSinceEpoch();
    };
    // Both comparisons are strict, so a time equal to either end is Inside.
    if (since && secondsFor(*since) < since->seconds) return TimeVerdict::Outside;
    if (until && secondsFor(*until) > until->seconds) return TimeVerdict::Outside;
    return TimeVerdict::Inside;
}

}  // namespace corvantis
