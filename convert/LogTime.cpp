/*
 * Reads and writes the log time stamp "dd/Mon/yyyy:hh:mm:ss +zzzz". LogDateTime keeps a validity
 * flag and seconds since 1970, turned to and from calendar dates by the days-from-civil pair.
 * Shifted keeps those seconds within years 100 to 9999. ParseLogTime scans a date and zone into
 * the UTC instant, ConvertToLocalTime moves it by a bias, and NormalizeLogTimeInto writes it back
 * in log form. LogClockTime and LogDateToIso8601 read a written date by its clock, without
 * applying the zone.
 */
#include "convert/LogTime.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <ctime>

#include "convert/TextScan.h"

namespace corvantis {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// ASCII only, so month matching does not depend on the locale.
constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// 1..12, or 0 when the text is none of the table's abbreviations (any case).
int MonthNumber(std::string_view text) {
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        const std::string_view entry = kMonths[i];
        // Length first: "Ma" or "Marc" never match, and the loop below stays within both texts.
        if (text.size() != entry.size()) continue;
        bool equal = true;
        for (std::size_t k = 0; k < entry.size() && equal; ++k) {
            equal = AsciiUpper(text[k]) == AsciiUpper(entry[k]);
        }
        if (equal) return static_cast<int>(i) + 1;
    }
    return 0;
}

constexpr bool IsLeapYear(std::int64_t year) {
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int DaysInMonth(std::int64_t year, int month) {
    constexpr std::array<int, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Needs month 1..12, which FromFields checks before calling.
    return (month == 2 && IsLeapYear(year)) ? 29 : lengths[static_cast<std::size_t>(month - 1)];
}

// Days since 1970-01-01 of a proleptic Gregorian date (the days-from-civil
// algorithm: eras of 400 years, years starting in March).
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // January and February count as the end of the previous year, so the leap day falls last.
    // Example 2000-03-01: era 5, yearOfEra 0, dayOfYear 0, giving 5*146097 - 719468 = 11017, as
    // asserted below.
    year -= month <= 2 ? 1 : 0;
    // Floor division for negative years: year -1 gives (-1-399)/400 = -1, not era 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const auto dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

constexpr CivilDate CivilFromDays(std::int64_t days) {
    // Moves the origin from 1970-01-01 to 0000-03-01, the start of an era.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = days - era * 146097;
    // The correction terms undo leap days. Day 1459 of an era is still year 3, and day 146096 is
    // year 399.
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const auto monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // Adds back the year that was subtracted for January and February.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr std::int64_t kSecondsPerDay = 86400;
// The bounds of Shifted: 01/Jan/0100 00:00:00 and 31/Dec/9999 00:00:00, in seconds since 1970.
constexpr std::int64_t kFirstValid = DaysFromCivil(100, 1, 1) * kSecondsPerDay;
constexpr std::int64_t kLastValid = DaysFromCivil(9999, 12, 31) * kSecondsPerDay;

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(2000, 3, 1) == 11017);
static_assert(CivilFromDays(11016).month == 2 && CivilFromDays(11016).day == 29);

// Decimal digits of a non-negative value, zero-padded to at least `width`.
char* WritePadded(char* out, std::int64_t value, int width) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    // Zeros are written only while the digits fall short of `width`. 7 with width 2 gives "07";
    // 2005 with width 2 stays "2005".
    for (auto length = result.ptr - digits; length < width; ++length) *out++ = '0';
    for (const char* p = digits; p != result.ptr; ++p) *out++ = *p;
    return out;
}

}  // namespace

bool GetLocalTimeBias(int* bias) {
    tzset();
    // `timezone` is seconds west of UTC for the zone's standard time, which is
    // exactly the bias in seconds.
    if (bias != nullptr) *bias = static_cast<int>(timezone / 60);
    return true;
}

LogDateTime LogDateTime::FromFields(int year, int month, int day, int hour, int minute, int second) {
    LogDateTime value;
    // The day is checked against its own month and year, so 29/Feb/2001 and 31/Apr stay invalid.
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return value;
    }
    value.m_seconds = DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    value.m_valid = true;
    return value;
}

LogDateTime LogDateTime::Shifted(std::int64_t seconds) const {
    LogDateTime result;
    if (!m_valid) return result;
    // Compared before adding so that no shift, however large, can overflow.
    if (seconds > kLastValid - m_seconds || seconds < kFirstValid - m_seconds) return result;
    const std::int64_t moved = m_seconds + seconds;
    // Times after midnight on 01/Jan/0100 are refused. The last day needs no test here, because
    // kLastValid is already its midnight.
    if (moved > kFirstValid && moved < kFirstValid + kSecondsPerDay) return result;
    result.m_seconds = moved;
    result.m_valid = true;
    return result;
}

LogTimeFields LogDateTime::Fields() const {
    LogTimeFields fields;
    if (!m_valid) return fields;
    // Floor division so that times before 1970 land on the right day.
    std::int64_t days = m_seconds / kSecondsPerDay;
    // Division truncates toward zero. -1 second gives days 0 and remainder -1, which becomes day
    // -1 at 86399, that is 31/Dec/1969 23:59:59.
    std::int64_t secondOfDay = m_seconds % kSecondsPerDay;
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    const CivilDate date = CivilFromDays(days);
    fields.year = static_cast<int>(date.year);
    fields.month = date.month;
    fields.day = date.day;
    fields.hour = static_cast<int>(secondOfDay / 3600);
    fields.minute = static_cast<int>(secondOfDay / 60 % 60);
    fields.second = static_cast<int>(secondOfDay % 60);
    return fields;
}

LogDateTime ConvertToLocalTime(LogDateTime utc, std::string& zoneText, int bias) {
    // 64 bits so that the magnitude of the most negative int is representable.
    const std::int64_t minutesWest = bias;
    const std::int64_t magnitude = minutesWest < 0 ? -minutesWest : minutesWest;
    char text[32];
    char* end = text;
    *end++ = minutesWest < 0 ? '+' : '-';
    end = WritePadded(end, magnitude / 60, 2);
    end = WritePadded(end, magnitude % 60, 2);
    zoneText.assign(text, end);
    // local = UTC - bias, so bias -120 moves the value forward 7200 seconds.
    return utc.Shifted(-minutesWest * 60);
}

std::size_t LogTimeStampLength(std::string_view text) {
    // "dd/Mon/yyyy:hh:mm:ss +zzzz": a digit wherever the pattern has one.
    constexpr std::string_view kPattern = "00/Mon/0000:00:00:00 +0000";
    static_assert(kPattern.size() == kLogTimeStampLength);
    if (text.size() < kPattern.size()) return 0;
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const char want = kPattern[i];
        const char have = text[i];
        if (want == '0') {
            if (!scan::IsDigit(have)) return 0;
        } else if (want == '+') {
            if (have != '+' && have != '-') return 0;
        } else if (i < 3 || i > 5) {
            if (have != want) return 0;
        }
    }
    return MonthNumber(text.substr(3, 3)) != 0 ? kPattern.size() : 0;
}

namespace {

// A zone token: a sign and four characters, read like atoi below.
bool IsZoneToken(std::string_view zoneToken) {
    return zoneToken.size() == 5 && (zoneToken[0] == '+' || zoneToken[0] == '-');
}

}  // namespace

LogDateTime ParseLogTime(std::string_view dateToken, std::string_view zoneToken) {
    // The zone is checked first, so a date without a proper zone token is invalid without
    // scanning.
    if (!IsZoneToken(zoneToken)) return {};

    // "%d/%3s/%d:%d:%d:%d"; all six fields must be read.
    scan::TextScanner scanner(dateToken);
    auto number = [&scanner](int& field) {
        std::int64_t value = 0;
        bool fits = false;
        if (!scanner.Integer(value, fits, INT32_MIN, INT32_MAX)) return false;
        // -1 fails the range checks of FromFields, so a huge component makes the time invalid
        // rather than wrapping.
        field = fits ? static_cast<int>(value) : -1;  // too large for a component: invalid
        return true;
    };
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    std::string_view monthText;
    if (!(number(day) && scanner.Literal('/') && scanner.Word(monthText, 3) && scanner.Literal('/') && number(year) &&
          scanner.Literal(':') && number(hour) && scanner.Literal(':') && number(minute) && scanner.Literal(':') &&
          number(second))) {
        return {};
    }
    const int month = MonthNumber(monthText);
    // An unknown month name makes the whole time invalid.
    if (month == 0) return {};

    // The log's offset is read like atoi, without range checks: "+0a00" counts as +0000.
    const std::int64_t offsetHours = scan::LeadingInt(zoneToken.substr(1, 2));
    const std::int64_t offsetMinutes = scan::LeadingInt(zoneToken.substr(3, 2));
    const std::int64_t offset = offsetHours * 3600 + offsetMinutes * 60;
    // A positive zone is ahead of UTC, so its offset is subtracted: 14:05:09 +0300 is 3*3600 =
    // 10800 seconds earlier, 11:05:09 UTC.
    return LogDateTime::FromFields(year, month, day, hour, minute, second)
        .Shifted(zoneToken[0] == '+' ? -offset : offset);
}

namespace {

// Two decimal digits at `at`, or -1.
int TwoDigits(std::string_view text, std::size_t at) {
    // A non-digit gives -100, which makes any two-digit sum negative: "9x" gives 90 - 100 = -10.
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -100; };
    const int value = digit(at) * 10 + digit(at + 1);
    return value < 0 ? -1 : value;
}

// The form every conversion writes, "31/Mar/2005:14:05:09 +0300", read by
// place: the same value as ParseLogTime gives it, without its scanner (the
// charts read a date per visit). No value for any other form.
std::optional<LogDateTime> ReadWrittenClock(std::string_view text) {
    // The fixed places of the 26-character form. TwoDigits checks the digits between them, and
    // IsZoneToken checks the zone.
    if (text.size() != 26 || text[2] != '/' || text[6] != '/' || text[11] != ':' || text[14] != ':' ||
        text[17] != ':' || text[20] != ' ' || !IsZoneToken(text.substr(21))) {
        return std::nullopt;
    }
    const int day = TwoDigits(text, 0);
    const int century = TwoDigits(text, 7);
    const int yearOfCentury = TwoDigits(text, 9);
    const int hour = TwoDigits(text, 12);
    const int minute = TwoDigits(text, 15);
    const int second = TwoDigits(text, 18);
    const int month = MonthNumber(text.substr(3, 3));
    if (day < 0 || century < 0 || yearOfCentury < 0 || hour < 0 || minute < 0 || second < 0 || month == 0) {
        return std::nullopt;
    }
    // Shifted(0) applies the same 0100..9999 range as ParseLogTime's shift, so both readers agree
    // on edge dates.
    return LogDateTime::FromFields(century * 100 + yearOfCentury, month, day, hour, minute, second).Shifted(0);
}

}  // namespace

std::optional<std::int64_t> LogClockTime(std::string_view dateText) {
    std::optional<LogDateTime> clock = ReadWrittenClock(dateText);
    if (!clock) {
        const std::size_t blank = dateText.find(' ');
        // A text not in the fixed form falls back to the scanner, but only when the part after its
        // first blank is a zone token.
        if (blank == std::string_view::npos || !IsZoneToken(dateText.substr(blank + 1))) return std::nullopt;
        // The same fields in a zone of no offset: the clock as written.
        clock = ParseLogTime(dateText.substr(0, blank), "+0000");
    }
    if (!clock->IsValid()) return std::nullopt;
    return clock->SecondsSinceEpoch();
}

std::optional<std::string> LogDateToIso8601(std::string_view dateText) {
    const std::optional<std::int64_t> clock = LogClockTime(dateText);
    if (!clock) return std::nullopt;
    // Rebuilds the fields by shifting the epoch by the clock seconds. f.year stays -1 when the
    // shift leaves the valid range.
    const LogTimeFields f = LogDateTime::FromFields(1970, 1, 1, 0, 0, 0).Shifted(*clock).Fields();
    if (f.year < 0) return std::nullopt;
    // Four digits of offset; what ParseLogTime reads leniently ("+0a00")
    // has no ISO form and stays as the log wrote it.
    const std::string_view zone = dateText.substr(dateText.find(' ') + 1);
    if (!std::all_of(zone.begin() + 1, zone.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    char text[64];
    char* end = WritePadded(text, f.year, 4);
    *end++ = '-';
    end = WritePadded(end, f.month, 2);
    *end++ = '-';
    end = WritePadded(end, f.day, 2);
    *end++ = 'T';
    end = WritePadded(end, f.hour, 2);
    *end++ = ':';
    end = WritePadded(end, f.minute, 2);
    *end++ = ':';
    end = WritePadded(end, f.second, 2);
    *end++ = zone[0];
    // "+0300" becomes "+03:00": the sign, two hour digits, a colon, then two minute digits.
    end = std::copy(zone.begin() + 1, zone.begin() + 3, end);
    *end++ = ':';
    end = std::copy(zone.begin() + 3, zone.end(), end);
    return std::string(text, end);
}

void NormalizeLogTimeInto(std::string& out, std::string_view dateToken, std::string_view zoneToken, int bias) {
    // Cleared first, so a refused time leaves the text empty.
    out.clear();
    const LogDateTime utc = ParseLogTime(dateToken, zoneToken);
    if (!utc.IsValid()) return;
    std::string zoneText;
    const LogDateTime local = ConvertToLocalTime(utc, zoneText, bias);
    if (!local.IsValid()) return;

    const LogTimeFields f = local.Fields();
    // For a valid value, f.month is 1..12, so the index is in range.
    const std::string_view monthName = kMonths[static_cast<std::size_t>(f.month - 1)];
    char text[64];
    char* end = WritePadded(text, f.day, 2);
    *end++ = '/';
    end = std::copy(monthName.begin(), monthName.end(), end);
    *end++ = '/';
    end = WritePadded(end, f.year, 4);
    *end++ = ':';
    end = WritePadded(end, f.hour, 2);
    *end++ = ':';
    end = WritePadded(end, f.minute, 2);
    *end++ = ':';
    end = WritePadded(end, f.second, 2);
    *end++ = ' ';
    out.assign(text, end);
    out.append(zoneText);
}

std::string NormalizeLogTime(std::string_view dateToken, std::string_view zoneToken, int bias) {
    std::string text;
    NormalizeLogTimeInto(text, dateToken, zoneToken, bias);
    return text;
}

std::string NormalizeLogTime(std::string_view dateToken, std::string_view zoneToken) {
    int bias = 0;
    GetLocalTimeBias(&bias);
    return NormalizeLogTime(dateToken, zoneToken, bias);
}

}  // namespace corvantis
