/*
 * Checks the log time helpers against tables of inputs and expected results: normalizing an
 * access-log date and zone into the computer's zone, reading the computer's standard bias,
 * shifting calendar values, reading a date's clock as epoch seconds, and rewriting a date as ISO
 * 8601. Each table loop tags its checks with SCOPED_TRACE, so a failure names its row. Tests that
 * depend on the computer's zone hold a ScopedTimeZone for the zone they need. One test builds
 * twenty thousand generated and mutated dates from a fixed seed and compares LogClockTime with a
 * literal reading built on ParseLogTime.
 */
#include "convert/LogTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <optional>
#include <string>

#include "ScopedTimeZone.h"

namespace corvantis {
namespace {

using test::ScopedTimeZone;

// One NormalizeLogTime case. The name labels the trace, and date and zone are the log's two
// tokens. Bias is the computer's offset in minutes west of UTC, so -120 means two hours east and
// yields +0200 text.
struct NormalizeRow {
    const char* name;
    const char* date;
    const char* zone;
    int bias;
    const char* expected;  // "" for empty text
};

// The first row as a worked example: 13:55:36 at -0700 is 20:55:36 UTC, and a bias of -120 adds
// two hours to give 22:55:36, written +0200. A zero bias is written -0000. The +9999 zone reads as
// 99 hours 99 minutes, a 6039-minute shift back to 06/Oct 09:16:36. The INT_MIN bias writes
// 35791394 hours and 08 minutes. A UTC value outside the range stays invalid even when the bias
// would bring it back inside.
const NormalizeRow kNormalizeRows[] = {
    // The documented table.
    {"west log zone, computer east", "10/Oct/2000:13:55:36", "-0700", -120, "10/Oct/2000:22:55:36 +0200"},
    {"computer west of UTC", "10/Oct/2000:13:55:36", "-0700", 300, "10/Oct/2000:15:55:36 -0500"},
    {"computer on UTC writes -0000", "10/Oct/2000:13:55:36", "-0700", 0, "10/Oct/2000:20:55:36 -0000"},
    {"half-hour bias crosses midnight", "10/Oct/2000:13:55:36", "-0700", -330, "11/Oct/2000:02:25:36 +0530"},
    {"back into a leap day", "01/Mar/2004:00:10:00", "+0000", 60, "29/Feb/2004:23:10:00 -0100"},
    {"forward into a new year", "31/Dec/1999:23:30:00", "-0100", -120, "01/Jan/2000:02:30:00 +0200"},
    {"lower-case month, one-digit fields", "1/jan/2005:0:0:0", "+0000", -60, "01/Jan/2005:01:00:00 +0100"},
    {"no zone", "10/Oct/2000:13:55:36", "", 0, ""},
    {"zone with a colon", "10/Oct/2000:13:55:36", "+07:00", 0, ""},
    {"month written in full", "10/October/2000:13:55:36", "-0700", 0, ""},

    // Zone token rules.
    {"zone without sign", "10/Oct/2000:13:55:36", "0700", 0, ""},
    {"five characters but no sign", "10/Oct/2000:13:55:36", "07000", 0, ""},
    {"zone too long", "10/Oct/2000:13:55:36", "+07000", 0, ""},
    {"non-digit zone hours count as 0", "10/Oct/2000:13:55:36", "+0a00", 0, "10/Oct/2000:13:55:36 -0000"},
    {"zone digits read up to a non-digit", "10/Oct/2000:13:55:36", "+1x30", 0, "10/Oct/2000:12:25:36 -0000"},
    {"zone offset has no range check", "10/Oct/2000:13:55:36", "+9999", 0, "06/Oct/2000:09:16:36 -0000"},

    // Date token read like "%d/%3s/%d:%d:%d:%d".
    {"upper-case month", "10/OCT/2000:13:55:36", "+0000", 0, "10/Oct/2000:13:55:36 -0000"},
    {"signs and white space before numbers", "+10/ Oct/ 2000:+13: 55:36", "+0000", 0, "10/Oct/2000:13:55:36 -0000"},
    {"text after the seconds is ignored", "10/Oct/2000:13:55:36xyz", "+0000", 0, "10/Oct/2000:13:55:36 -0000"},
    {"blank in place of a slash", "10 Oct/2000:13:55:36", "+0000", 0, ""},
    {"missing seconds", "10/Oct/2000:13:55", "+0000", 0, ""},
    {"empty date", "", "+0000", 0, ""},

    // Month abbreviations outside the table give empty text.
    {"month in another language", "10/Okt/2000:13:55:36", "+0000", 0, ""},
    {"two-letter month", "10/Oc/2000:13:55:36", "+0000", 0, ""},

    // Values that are invalid when made give empty text.
    {"day beyond the month", "31/Apr/2000:00:00:00", "+0000", 0, ""},
    {"29 February outside a leap year", "29/Feb/2001:00:00:00", "+0000", 0, ""},
    {"29 February of a century year", "29/Feb/1900:00:00:00", "+0000", 0, ""},
    {"29 February of a 400th year", "29/Feb/2000:12:00:00", "+0000", 0, "29/Feb/2000:12:00:00 -0000"},
    {"day 0", "00/Oct/2000:13:55:36", "+0000", 0, ""},
    {"negative day", "-1/Oct/2000:13:55:36", "+0000", 0, ""},
    {"hour 24", "10/Oct/2000:24:00:00", "+0000", 0, ""},
    {"minute 60", "10/Oct/2000:13:60:00", "+0000", 0, ""},
    {"second 60", "10/Oct/2000:13:55:60", "+0000", 0, ""},
    {"year above 9999", "01/Jan/10000:00:00:00", "+0000", 0, ""},
    {"hour that wraps a 32-bit int is not read as 0", "10/Oct/2000:4294967296:00:00", "+0000", 0, ""},
    {"day too large for any integer", "99999999999999999999/Oct/2000:13:55:36", "+0000", 0, ""},

    // Values that leave 01/Jan/0100 .. 31/Dec/9999 become invalid; the two end
    // days hold only their midnight.
    {"first valid instant", "01/Jan/0100:00:00:00", "+0000", 0, "01/Jan/0100:00:00:00 -0000"},
    {"first day after midnight", "01/Jan/0100:12:00:00", "+0000", 0, ""},
    {"second day of the year 100", "02/Jan/0100:00:00:00", "+0000", 0, "02/Jan/0100:00:00:00 -0000"},
    {"year 99 shifted into range", "31/Dec/0099:23:00:00", "-0100", 0, "01/Jan/0100:00:00:00 -0000"},
    {"shifted before the year 100", "01/Jan/0100:00:30:00", "+0100", 0, ""},
    {"last valid instant", "31/Dec/9999:00:00:00", "+0000", 0, "31/Dec/9999:00:00:00 -0000"},
    {"last day after midnight", "31/Dec/9999:00:00:01", "+0000", 0, ""},
    {"day before the last", "30/Dec/9999:23:59:59", "+0000", 0, "30/Dec/9999:23:59:59 -0000"},
    {"invalid UTC value stays invalid", "31/Dec/9999:00:00:00", "-0100", 60, ""},
    {"shifted past 9999 by the bias", "30/Dec/9999:23:00:00", "+0000", -120, ""},

    // Computer zone text.
    {"one minute east", "10/Oct/2000:13:55:36", "+0000", -1, "10/Oct/2000:13:56:36 +0001"},
    {"one minute west", "10/Oct/2000:13:55:36", "+0000", 1, "10/Oct/2000:13:54:36 -0001"},
    {"bias of 100 hours is written whole", "10/Oct/2000:13:55:36", "+0000", 6000, "06/Oct/2000:09:55:36 -10000"},
    {"most negative bias does not overflow", "10/Oct/2000:13:55:36", "+0000", INT_MIN,
     "02/Nov/6083:16:03:36 +3579139408"},
};

// Each row is checked with EXPECT rather than ASSERT, so one failing row does not hide the rows
// after it.
TEST(NormalizeLogTimeTest, Table) {
    for (const NormalizeRow& row : kNormalizeRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NormalizeLogTime(row.date, row.zone, row.bias), row.expected);
    }
}

TEST(NormalizeLogTimeTest, IntoReusesTheTargetAndEmptiesItOnFailure) {
    // The target is pre-filled so the check proves the result replaces the old text instead of
    // appending to it.
    std::string out = "stale text from the previous line";
    NormalizeLogTimeInto(out, "10/Oct/2000:13:55:36", "-0700", -120);
    EXPECT_EQ(out, "10/Oct/2000:22:55:36 +0200");
    // An empty zone makes the conversion fail, and on failure the target must be left empty rather
    // than holding the previous line's time.
    NormalizeLogTimeInto(out, "10/Oct/2000:13:55:36", "", -120);
    EXPECT_EQ(out, "");
}

// The standard offset applies all year: a July time in Berlin is written +0100, not +0200.
TEST(NormalizeLogTimeTest, SummerDateUsesTheStandardOffset) {
    // Without a bias argument, NormalizeLogTime takes the bias from the zone set here, so Berlin's
    // -60 turns noon UTC into 13:00 +0100.
    const ScopedTimeZone zone("Europe/Berlin");
    EXPECT_EQ(NormalizeLogTime("15/Jul/2020:12:00:00", "+0000"), "15/Jul/2020:13:00:00 +0100");
    // January has no summer time, so the July and January results match only if the bias ignores
    // the date.
    EXPECT_EQ(NormalizeLogTime("15/Jan/2020:12:00:00", "+0000"), "15/Jan/2020:13:00:00 +0100");
}

// The bias counts minutes west of UTC. Adelaide at UTC+9:30 gives -570, and New York gives 300
// even though its rule also has summer time.
TEST(GetLocalTimeBiasTest, StandardOffsetOfTheZoneInTz) {
    struct Row {
        const char* tz;
        int bias;
    };
    const Row rows[] = {
        {"UTC0", 0},
        {"", 0},  // empty TZ means UTC
        {"EST5EDT,M3.2.0,M11.1.0", 300},
        {"CET-1CEST,M3.5.0,M10.5.0/3", -60},
        {"IST-5:30", -330},
        {"Europe/Berlin", -60},
        {"America/New_York", 300},
        {"Asia/Kolkata", -330},
        {"Australia/Adelaide", -570},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tz);
        const ScopedTimeZone zone(row.tz);
        // The bias is preset to a value no row expects, so a call that reports success without
        // writing it fails the check.
        int bias = 12345;
        EXPECT_TRUE(GetLocalTimeBias(&bias));
        EXPECT_EQ(bias, row.bias);
    }
}

TEST(ConvertToLocalTimeTest, ZoneTextAndShift) {
    // A bias of -330 adds five and a half hours to 20:55:36 UTC, which crosses midnight and lands
    // on 02:25:36 of the 11th.
    const LogDateTime utc = LogDateTime::FromFields(2000, 10, 10, 20, 55, 36);
    std::string zoneText;
    const LogTimeFields local = ConvertToLocalTime(utc, zoneText, -330).Fields();
    EXPECT_EQ(zoneText, "+0530");
    EXPECT_EQ(local.day, 11);
    EXPECT_EQ(local.hour, 2);
    EXPECT_EQ(local.minute, 25);

    // An invalid value stays invalid, the zone text is still produced.
    zoneText.clear();
    // 30 February builds an invalid value, and ConvertToLocalTime still writes the zone text for
    // the bias. The invalid value's year and second read back as -1.
    const LogDateTime invalid = ConvertToLocalTime(LogDateTime::FromFields(2000, 2, 30, 0, 0, 0), zoneText, 0);
    EXPECT_EQ(zoneText, "-0000");
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.Fields().year, -1);
    EXPECT_EQ(invalid.Fields().second, -1);
}

// Shifts follow the Gregorian leap rules: 2004 and 1600 are leap years and 2100 is not. 146097
// days is exactly 400 years, so a shift by that cycle lands on the same day and month.
TEST(LogDateTimeTest, ShiftsAcrossCalendarEnds) {
    struct Row {
        const char* name;
        int from[6];
        std::int64_t seconds;
        int to[6];
    };
    const Row rows[] = {
        {"into a leap day", {2004, 3, 1, 0, 10, 0}, -3600, {2004, 2, 29, 23, 10, 0}},
        {"over a non-leap February", {2100, 2, 28, 23, 0, 0}, 3600, {2100, 3, 1, 0, 0, 0}},
        {"back over a year end", {2000, 1, 1, 0, 0, 0}, -1, {1999, 12, 31, 23, 59, 59}},
        {"before 1970", {1600, 3, 1, 12, 0, 0}, -13 * 3600, {1600, 2, 29, 23, 0, 0}},
        {"a whole 400-year cycle", {2000, 1, 1, 0, 0, 0}, 146097LL * 86400, {2400, 1, 1, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto& f = row.from;
        const LogTimeFields got =
            LogDateTime::FromFields(f[0], f[1], f[2], f[3], f[4], f[5]).Shifted(row.seconds).Fields();
        EXPECT_EQ(got.year, row.to[0]);
        EXPECT_EQ(got.month, row.to[1]);
        EXPECT_EQ(got.day, row.to[2]);
        EXPECT_EQ(got.hour, row.to[3]);
        EXPECT_EQ(got.minute, row.to[4]);
        EXPECT_EQ(got.second, row.to[5]);
    }
    // A shift of any size is refused without overflow.
    const LogDateTime value = LogDateTime::FromFields(2000, 1, 1, 0, 0, 0);
    // Shifts at the int64 limits must come back invalid rather than wrapping around.
    EXPECT_FALSE(value.Shifted(INT64_MAX).IsValid());
    EXPECT_FALSE(value.Shifted(INT64_MIN).IsValid());
}

// The clock a visit's date shows, whatever its zone; what ParseLogTime
// refuses has none.
TEST(LogClockTimeTest, Table) {
    // LogClockTime reads the date's fields as if they were UTC. So the same clock at +0300 and at
    // -0700 both give 1112277909, and 23:59:59 on 31 Dec 1969 gives -1 whatever its zone. A
    // missing or unsigned zone, an unknown month or an impossible day gives no value.
    const struct {
        const char* text;
        std::optional<std::int64_t> clock;
    } rows[] = {
        {"01/Jan/1970:00:00:00 +0000", 0},
        {"31/Mar/2005:14:05:09 +0300", 1112277909},
        {"31/Mar/2005:14:05:09 -0700", 1112277909},
        {"31/Dec/1969:23:59:59 +0100", -1},
        {"29/Feb/2004:12:00:00 +0000", 1078056000},
        {"29/Feb/2005:12:00:00 +0000", std::nullopt},
        {"31/Mar/2005:14:05:09", std::nullopt},
        {"31/Mar/2005:14:05:09 0300", std::nullopt},
        {"31/Foo/2005:14:05:09 +0300", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(LogClockTime(row.text), row.clock);
    }
}

// The written form is read by place; every text must read as the scanner
// reads it (the literal reading, kept here as the oracle).
TEST(LogClockTimeTest, ReadsTheWrittenFormAsTheScannerDoes) {
    // The oracle splits the text at its first blank. It requires a five-character zone starting
    // with a sign but does not check the zone's digits, then parses the date part at +0000.
    const auto literal = [](std::string_view text) -> std::optional<std::int64_t> {
        const std::size_t blank = text.find(' ');
        if (blank == std::string_view::npos) return std::nullopt;
        const std::string_view zone = text.substr(blank + 1);
        if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-')) return std::nullopt;
        const LogDateTime clock = ParseLogTime(text.substr(0, blank), "+0000");
        if (!clock.IsValid()) return std::nullopt;
        return clock.SecondsSinceEpoch();
    };
    // The fixed seed 17 makes the cases the same on every run, so a failure can be reproduced.
    std::mt19937 random(17);
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
                                  "Sep", "Oct", "Nov", "Dec", "feb", "DEC", "Foo", "Ma "};
    const char* const zones[] = {"+0300", "-0700", "-0000", "+0a00", "x0300", "+030", "+03000"};
    const char* const years[] = {"0099", "0100", "1900", "1969", "1970", "2000", "2004", "2005", "9999"};
    // Fields go a little past their limits: day up to 32, hour up to 25, minute and second up to
    // 61. The year list includes 0099, 0100, 1900 and 9999 to reach the range and leap-year edges,
    // and odd iterations use a random year from 1000 to 9999.
    for (int i = 0; i < 20000; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%02d/%s/%s:%02d:%02d:%02d %s", pick(33), months[pick(16)],
                      i % 2 == 0 ? years[pick(9)] : std::to_string(1000 + pick(9000)).c_str(), pick(26), pick(62),
                      pick(62), zones[pick(7)]);
        std::string mutated = text;
        if (i % 3 == 0) {  // one byte changed anywhere
            const char bytes[] = "0123456789/: +-aZ";
            // The replacement byte may be a digit, a separator, a sign or a letter, so a mutation
            // can break the layout, a field or the zone.
            mutated[static_cast<std::size_t>(pick(static_cast<int>(mutated.size())))] = bytes[pick(17)];
        }
        SCOPED_TRACE(mutated);
        // ASSERT stops the loop at the first disagreement, so the trace shows only the text that
        // failed.
        ASSERT_EQ(LogClockTime(mutated), literal(mutated));
    }
}

// LogDateToIso8601 keeps the clock and the written offset and inserts a colon, so -0330 becomes
// -03:30 and -0000 stays -00:00. The date part is read as leniently as the log reader reads it. An
// offset with a non-digit, such as +0a00, gives no value, although NormalizeLogTime reads that
// same offset as zero hours.
TEST(LogDateToIso8601Test, Table) {
    const struct {
        const char* text;
        std::optional<std::string> iso;
    } rows[] = {
        {"11/Dec/2026:09:44:00 -0330", "2026-12-11T09:44:00-03:30"},
        {"31/Mar/2005:14:05:09 +0300", "2005-03-31T14:05:09+03:00"},
        {"01/Jan/2000:00:00:00 -0000", "2000-01-01T00:00:00-00:00"},
        {"29/Feb/2004:23:59:59 +0545", "2004-02-29T23:59:59+05:45"},
        {"1/jan/0100:0:0:0 +0000", "0100-01-01T00:00:00+00:00"},  // read as the log reader reads it
        {"31/Mar/2005:14:05:09 +0a00", std::nullopt},             // an offset read leniently
        {"29/Feb/2005:12:00:00 +0000", std::nullopt},
        {"31/Mar/2005:14:05:09", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(LogDateToIso8601(row.text), row.iso);
    }
}

}  // namespace
}  // namespace corvantis
