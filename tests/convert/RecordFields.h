#pragma once
// The fields a parsed line is expected to give, compared member by member so
// a failure names the field that differs.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "convert/AccessLogRecord.h"

namespace corvantis::test {

struct Fields {
    std::string host;
    std::string user;
    std::string date;
    std::string cmd;
    std::string request;
    std::string httpVer;
    std::int32_t code = 0;
    std::int64_t bytes = 0;
    std::string referrer;
    std::string agent;
};

inline void ExpectFields(const CAccessLogRecord& record, const Fields& expected) {
    EXPECT_EQ(record.m_strHost, expected.host);
    EXPECT_EQ(record.m_strUser, expected.user);
    EXPECT_EQ(record.m_strDate, expected.date);
    EXPECT_EQ(record.m_strCmd, expected.cmd);
    EXPECT_EQ(record.m_strRequest, expected.request);
    EXPECT_EQ(record.m_strHttpVer, expected.httpVer);
    EXPECT_EQ(record.m_nHttpCode, expected.code);
    EXPECT_EQ(record.m_nBytes, expected.bytes);
    EXPECT_EQ(record.m_strReferrer, expected.referrer);
    EXPECT_EQ(record.m_strAgent, expected.agent);
}

}  // namespace corvantis::test
