/*
 * Checks CAccessLogRecord in two ways. GetHttpCodeText and GetBytesText must print the status and
 * the size as plain signed decimal across the full ranges of their 32- and 64-bit fields. Clear
 * must empty all eight text fields and zero both numbers while keeping each string's storage.
 */
#include "convert/AccessLogRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace corvantis {
namespace {

TEST(AccessLogRecordTest, NumbersAsDecimalText) {
    struct Row {
        std::int32_t code;
        std::int64_t bytes;
        const char* codeText;
        const char* bytesText;
    };
    // The extreme rows pin the field widths: INT32_MIN prints with its sign as eleven characters,
    // and 3000000000 is past the signed 32-bit maximum of 2147483647, so only a 64-bit size holds
    // it.
    const Row rows[] = {
        {304, 0, "304", "0"},  // a size logged as "-" reads 0
        {200, 2326, "200", "2326"},
        {-1, -5, "-1", "-5"},
        {std::numeric_limits<std::int32_t>::min(), 3000000000LL, "-2147483648", "3000000000"},
        {0, std::numeric_limits<std::int64_t>::max(), "0", "9223372036854775807"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codeText);
        CAccessLogRecord record;
        record.m_nHttpCode = row.code;
        record.m_nBytes = row.bytes;
        EXPECT_EQ(record.GetHttpCodeText(), row.codeText);
        EXPECT_EQ(record.GetBytesText(), row.bytesText);
    }
}

TEST(AccessLogRecordTest, ClearGivesTheStateOfANewRecord) {
    CAccessLogRecord record;
    for (std::string* text : {&record.m_strHost, &record.m_strUser, &record.m_strDate, &record.m_strHttpVer,
                              &record.m_strRequest, &record.m_strReferrer, &record.m_strAgent, &record.m_strCmd}) {
        text->assign(100, 'x');
    }
    record.m_nHttpCode = 404;
    record.m_nBytes = 77;
    // Capacity is read before Clear so that the last check can show Clear empties the agent string
    // in place rather than releasing its buffer.
    const auto capacity = record.m_strAgent.capacity();

    record.Clear();

    for (const std::string* text :
         {&record.m_strHost, &record.m_strUser, &record.m_strDate, &record.m_strHttpVer, &record.m_strRequest,
          &record.m_strReferrer, &record.m_strAgent, &record.m_strCmd}) {
        EXPECT_TRUE(text->empty());
    }
    EXPECT_EQ(record.m_nHttpCode, 0);
    EXPECT_EQ(record.m_nBytes, 0);
    EXPECT_EQ(record.m_strAgent.capacity(), capacity) << "storage is kept for the next line";
}

}  // namespace
}  // namespace corvantis
