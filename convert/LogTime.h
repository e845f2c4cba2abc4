#pragma once
// Log time stamps and the move to the computer's local time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvantis {

// The computer's bias in minutes (UTC = local + bias), from the zone's standard
// offset without daylight saving (tzset()/timezone, so TZ decides). Queried
// afresh on every call. Always returns true.
bool GetLocalTimeBias(int* bias);

// The logged date token ("10/Oct/2000:13:55:36") and zone token ("-0700")
// moved to local time and written as "10/Oct/2000:22:55:36 +0200"; empty text
// when the inputs do not fit. The first form queries the bias itself.
std::string NormalizeLogTime(std::string_view dateToken, std::string_view zoneToken);
std::string NormalizeLogTime(std::string_view dateToken, std::string_view zoneToken, int bias);
// The same result written into `out` (its storage reused), for the per-line path.
void NormalizeLogTimeInto(std::string& out, std::string_view dateToken, std::string_view zoneToken, int bias);

// Length of the time stamp a server writes, "10/Oct/2000:13:55:36 -0700"
// (two-digit day, one of the twelve month abbreviations in any case, four-digit
// year, two-digit hour, minute and second, a blank, a sign and four digits), when
// `text` starts with one; 0 otherwise. Tells a time stamp from other bracketed
// text (a user "[admin]") where the layout of a line is in doubt.
std::size_t LogTimeStampLength(std::string_view text);
inline constexpr std::size_t kLogTimeStampLength = 26;

// Broken-down fields of a date-time value; every field is -1 for an invalid value.
struct LogTimeFields {
    int year = -1;
    int month = -1;  // 1..12
    int day = -1;
    int hour = -1;
    int minute = -1;
    int second = -1;
};

// A date and time of day to the second on the Gregorian calendar applied to
// all years, valid or invalid. An invalid value stays invalid whatever is done
// to it.
class LogDateTime {
public:
    LogDateTime() = default;  // invalid

    // Valid only when year <= 9999, month 1..12, day within that month (29 in
    // February of leap years), hour <= 23, minute and second <= 59, and no
    // component is negative.
    static LogDateTime FromFields(int year, int month, int day, int hour, int minute, int second);

    // Moved by a signed number of seconds across day, month and year ends. The
    // result is invalid outside 01/Jan/0100 .. 31/Dec/9999, and on those two
    // days it is valid only at 00:00:00 (the range the log times were always
    // held to).
    LogDateTime Shifted(std::int64_t seconds) const;

    bool IsValid() const { return m_valid; }
    // Seconds since 1970-01-01 00:00:00; meaningful only when valid.
    std::int64_t SecondsSinceEpoch() const { return m_seconds; }
    LogTimeFields Fields() const;

private:
    std::int64_t m_seconds = 0;  // since 1970-01-01 00:00:00
    bool m_valid = false;
};

// A log time stamp ("31/Mar/2005:14:05:09" and "+0300") as the UTC instant it
// names; invalid for anything the normalisation would refuse. The one reading
// of a log date, for the conversion and for sorting by date alike.
LogDateTime ParseLogTime(std::string_view dateToken, std::string_view zoneToken);

// A visit's date as the XML log holds it ("31/Mar/2005:14:05:09 +0300") as
// the clock time it shows, whatever its zone: seconds from 01/Jan/1970
// 00:00:00 to 31/Mar/2005 14:05:09 on that clock. No value unless the text
// is a date and a zone that ParseLogTime reads (the zone's offset is not
// applied). What the report's and the window's time charts count by.
std::optional<std::int64_t> LogClockTime(std::string_view dateText);

// A visit's date as the XML log holds it ("31/Mar/2005:14:05:09 +0300") in
// ISO 8601 with the same clock and offset ("2005-03-31T14:05:09+03:00"), a
// form that sorts and that spreadsheets and data frames read as a time; the
// zero offset "-0000" stays negative ("-00:00"). No value for a text that
// ParseLogTime would not read.
std::optional<std::string> LogDateToIso8601(std::string_view dateText);

// The UTC value moved by `bias` minutes to local time (local = UTC - bias);
// `zoneText` receives the computer's zone as sign, two-digit hours and two-digit
// minutes ("+" east of UTC, "-" west of it or on it, so bias 0 gives "-0000").
LogDateTime ConvertToLocalTime(LogDateTime utc, std::string& zoneText, int bias);

}  // namespace corvantis
