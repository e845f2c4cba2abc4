/*
 * Formats a record's numeric fields as decimal text and resets a record for reuse.
 */
#include "convert/AccessLogRecord.h"

namespace corvantis {

std::string CAccessLogRecord::GetHttpCodeText() const {
    return std::to_string(m_nHttpCode);
}

std::string CAccessLogRecord::GetBytesText() const {
    return std::to_string(m_nBytes);
}

// clear() empties each string but keeps its capacity, and both numbers return to their initial 0.
void CAccessLogRecord::Clear() {
    m_strHost.clear();
    m_strUser.clear();
    m_strDate.clear();
    m_strHttpVer.clear();
    m_strRequest.clear();
    m_strReferrer.clear();
    m_strAgent.clear();
    m_strCmd.clear();
    m_nHttpCode = 0;
    m_nBytes = 0;
}

}  // namespace corvantis
