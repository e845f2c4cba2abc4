#pragma once
// One parsed access-log line.

#include <cstdint>
#include <string>

namespace corvantis {

class CAccessLogRecord {
public:
    virtual ~CAccessLogRecord() = default;

    std::string GetHttpCodeText() const;  // m_nHttpCode as "%d"
    std::string GetBytesText() const;     // m_nBytes in decimal
    // Back to the state of a new record, keeping the strings' storage so a
    // conversion can reuse one record for every line.
    void Clear();

    std::string m_strHost;
    std::string m_strUser;
    std::string m_strDate;
    std::string m_strHttpVer;
    std::string m_strRequest;
    std::string m_strReferrer;
    std::string m_strAgent;
    std::string m_strCmd;
    std::int32_t m_nHttpCode = 0;
    std::int64_t m_nBytes = 0;  // single responses over 2 GiB exist
};

}  // namespace corvantis
