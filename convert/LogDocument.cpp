#include "convert/LogDocument.h"

#include "xml/XmlLogFormat.h"
#include "xml/XmlText.h"

namespace corvantis {

void LogDocumentBuilder::Begin(std::string_view created) {
    m_index.clear();
    m_lastVisitor = {};
    m_previousVisitor = {};
    m_totalVisits = m_totalPages = m_totalKB = 0;
    BeginLogDocument(m_cursor, created);
    m_cursor.EnterElement();
}

std::string_view LogDocumentBuilder::StoredHost(const std::string& host) {
    return ToXmlText(host, m_hostScratch);
}

bool LogDocumentBuilder::FindVisitor(std::string_view host) {
    if (auto it = m_index.find(host); it != m_index.end()) {
        m_cursor.MoveToElement(it->second);
        return true;
    }
    if (m_lastVisitor) {
        m_cursor.MoveToElement(m_lastVisitor);
    } else {
        m_cursor.ResetToDocument();
        m_cursor.FindElement(kDataRoot);
        m_cursor.EnterElement();
    }
    return false;
}

void LogDocumentBuilder::Merge(const CAccessLogRecord& record) {
    const std::string_view host = StoredHost(record.m_strHost);
    const std::int64_t bytes = record.m_nBytes;
    ++m_totalPages;
    m_totalKB += KilobytesOf(bytes);

    if (!FindVisitor(host)) {
        AddVisitor(host, record);
        ++m_totalVisits;
        return;
    }
    XmlElement visitor = m_cursor.GetCurrentElement();
    if (visitor != m_previousVisitor) {
        AddToCounter(m_cursor, kVisits, 1);
        AddToCounter(m_cursor, kPages, 1);
        AddToCounter(m_cursor, kBytes, bytes);
        m_cursor.EnterElement();
        if (m_cursor.FindElement(kVisitsElement)) {
            m_cursor.EnterElement();
            AddVisit(record);
            m_cursor.LeaveElement();
        }
        m_cursor.LeaveElement();
        ++m_totalVisits;
        m_previousVisitor = visitor;
    } else {
        AddToCounter(m_cursor, kPages, 1);
        AddToCounter(m_cursor, kBytes, bytes);
    }
}

void LogDocumentBuilder::AddVisitor(std::string_view host, const CAccessLogRecord& record) {
    m_cursor.AddElement(kVisitor);
    XmlElement visitor = m_cursor.GetCurrentElement();
    m_cursor.SetAttributeText(visitor, kHost, record.m_strHost);
    m_cursor.SetAttributeInt(visitor, kVisits, 1);
    m_cursor.SetAttributeInt(visitor, kPages, 1);
    m_cursor.SetAttributeInt(visitor, kBytes, record.m_nBytes);
    m_cursor.EnterElement();
    m_cursor.AddElement(kVisitsElement);
    m_cursor.EnterElement();
    AddVisit(record);
    m_cursor.LeaveElement();
    m_cursor.AddElement(kWhois);
    m_cursor.LeaveElement();

    m_index.emplace(std::string(host), visitor);
    m_lastVisitor = visitor;
    m_previousVisitor = visitor;
}

// Appends one `visit` with the line's values at the end of the current
// `visits` element (the cursor stands inside it with no current element).
void LogDocumentBuilder::AddVisit(const CAccessLogRecord& record) {
    m_cursor.AddElement(kVisit);
    m_cursor.SetAttributeText(m_cursor.GetCurrentElement(), kDate, record.m_strDate);
    m_cursor.EnterElement();
    m_cursor.AddElement(kCmd, record.m_strCmd);
    m_cursor.AddElement(kRequest, record.m_strRequest);
    m_cursor.AddElement(kHttpVer, record.m_strHttpVer);
    m_cursor.AddElement(kHttpCode, record.GetHttpCodeText());
    m_cursor.AddElement(kReferrer, record.m_strReferrer);
    m_cursor.AddElement(kAgent, record.m_strAgent);
    m_cursor.LeaveElement();
}

void LogDocumentBuilder::Finish() {
    m_cursor.ResetToDocument();
    m_cursor.FindElement(kDataRoot);
    XmlElement root = m_cursor.GetCurrentElement();
    m_cursor.SetAttributeInt(root, kTotalVisitors, m_totalVisits);
    m_cursor.SetAttributeInt(root, kTotalPages, m_totalPages);
    m_cursor.SetAttributeInt(root, kTotalKB, m_totalKB);
}

}  // namespace corvantis
