/*
 * Checks the helpers that read, update and write the counters and header of a visitor log kept as
 * XML. Counter text is read by its leading decimal digits, after optional whitespace and a sign,
 * and clamped to the int64 range. Text with no digits reads as 0 but counts as having no value.
 * Byte counts become kilobytes by truncated division of their magnitude. Counter updates go
 * through a cursor standing on an element and write the attribute back in plain decimal form.
 */
#include "xml/XmlLogFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tests/xml/XmlTestUtil.h"

namespace corvantis {
namespace {

using testing::Body;

// Leading whitespace covers all six C space characters. A sign must be followed directly by a
// digit, so "- 5" gives 0. Reading stops at the first non-digit, so "1.5" gives 1. Values out of
// range clamp to max or min instead of wrapping, and the 2147483648 row shows there is no 32-bit
// limit.
TEST(XmlLogFormat, ParsesTheDecimalPrefixOfCounterText) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        const char* text;
        std::int64_t value;
    } rows[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"+", 0},
        {"- 5", 0},
        {"42", 42},
        {"007", 7},
        {"  42", 42},
        {"\t\n\v\f\r 42", 42},
        {"+7", 7},
        {"-5", -5},
        {"12abc", 12},
        {"3862 bytes", 3862},
        {"1.5", 1},
        {"2147483648", 2147483648LL},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"99999999999999999999999", kMax},
        {"-9223372036854775808", kMin},
        {"-9223372036854775809", kMin},
        {"-99999999999999999999999", kMin},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(xmllog::ParseDecimalPrefix(row.text), row.value);
    }
}

// A table sorts an empty or missing counter apart from 0, and reads every
// other counter exactly as the log does.
TEST(XmlLogFormat, CountersWithoutDigitsHaveNoValue) {
    // A table must be able to tell blank or signless-digit-free text from a real 0.
    for (const char* text : {"", "  ", "-", "+", "- 5", "abc"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(xmllog::ParseCounter(text).has_value());
    }
    for (const char* text : {"0", " 42", "-5", "+7", "12abc", "99999999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(xmllog::ParseCounter(text), xmllog::ParseDecimalPrefix(text));
    }
}

// Magnitude divided by 1024, truncated: 3000 and -3000 both give 2, and 5368709120 (5·2^30) gives
// 5·2^20. Int64 min has no positive counterpart, yet 2^63/1024 = 2^53 = 9007199254740992.
TEST(XmlLogFormat, KilobytesAreTruncatedAbsoluteQuotients) {
    const struct {
        std::int64_t bytes;
        std::int64_t kilobytes;
    } rows[] = {
        {0, 0},
        {1023, 0},
        {1024, 1},
        {3000, 2},
        {2326, 2},
        {1536, 1},
        {-1023, 0},
        {-2048, 2},
        {-3000, 2},
        {5368709120LL, 5242880},
        {std::numeric_limits<std::int64_t>::min(), 9007199254740992LL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(xmllog::KilobytesOf(row.bytes), row.kilobytes);
    }
}

// tm_year counts from 1900 and tm_mon from zero, so month index 2 prints as "03". Fields are
// zero-padded, with month, day and year first, then 24-hour time.
TEST(XmlLogFormat, FormatsTheCreatedTime) {
    std::tm time{};
    time.tm_year = 2005 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 1;
    time.tm_hour = 4;
    time.tm_min = 6;
    time.tm_sec = 0;
    EXPECT_EQ(xmllog::FormatCreated(time), "03/01/2005 04:06:00");
}

// Each attribute is read, parsed by its decimal prefix, added to and rewritten. "12abc" plus 1 is
// written as "13", and " -3" plus 1 as "-2". 9223372036854775800 plus 100 clamps to max. A missing
// attribute starts at 0 and is appended after the existing ones.
TEST(XmlLogFormat, CounterIsReadParsedAddedAndWrittenBack) {
    CXmlCursor cursor;
    ASSERT_TRUE(
        cursor.SetDocumentText("<visitor visits=\"5\" pages=\"12abc\" bytes=\"9223372036854775800\" odd=\" -3\"/>"));
    ASSERT_TRUE(cursor.FindElement());
    EXPECT_EQ(xmllog::AddToCounter(cursor, xmllog::visits, 3), 8);
    EXPECT_EQ(xmllog::AddToCounter(cursor, xmllog::pages, 1), 13);
    EXPECT_EQ(xmllog::AddToCounter(cursor, xmllog::bytes, 100), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(xmllog::AddToCounter(cursor, "odd", 1), -2);
    EXPECT_EQ(xmllog::AddToCounter(cursor, "missing", 4), 4);
    EXPECT_EQ(Body(cursor),
              "<visitor visits=\"8\" pages=\"13\" bytes=\"9223372036854775807\" odd=\"-2\" missing=\"4\"/>");
    cursor.ResetToDocument();
    // After ResetToDocument no element is current, so the update throws instead of writing.
    EXPECT_THROW(xmllog::AddToCounter(cursor, xmllog::visits, 1), Error);
}

// The old document is discarded and the root, created with empty totals, becomes current.
// WriteTotals later fills the totals on that same root.
TEST(XmlLogFormat, BeginsTheDocumentWithTheRootAndItsSixAttributes) {
    CXmlCursor cursor;
    ASSERT_TRUE(cursor.SetDocumentText("<old><visitor/></old>"));
    const XmlElement root = xmllog::BeginLogDocument(cursor, "03/31/2005 14:06:00");
    EXPECT_EQ(root, cursor.GetCurrentElement());
    EXPECT_EQ(Body(cursor),
              "<dataroot vendor=\"Brelmot LLC.\" url=\"https://www.brelmot.example/\" "
              "created=\"03/31/2005 14:06:00\" totalvisitors=\"\" totalpages=\"\" totalKB=\"\"/>");
    EXPECT_FALSE(cursor.LeaveElement());  // on the root, at document level
    // No merged line: totals of zero.
    xmllog::WriteTotals(cursor, root, 0, 0, 0);
    EXPECT_EQ(cursor.GetAttributeText(xmllog::totalvisitors), "0");
    EXPECT_EQ(cursor.GetAttributeText(xmllog::totalKB), "0");
}

}  // namespace
}  // namespace corvantis
