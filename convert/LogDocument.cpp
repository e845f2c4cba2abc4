/*
 * Builds the XML log document through a cursor: Begin resets the builder and opens the root, Merge
 * adds each accepted line under its visitor, Finish writes the totals and Write saves. m_index
 * numbers hosts in the same order that m_visitors holds their elements, so a host's number picks
 * its element. m_previousVisitor and m_previousHost remember the last line's visitor. Begin must
 * come before any Merge, and Finish before Write.
 */
#include "convert/LogDocument.h"

#include "base/SafeSave.h"
#include "xml/XmlLogFormat.h"
#include "xml/XmlText.h"

namespace corvantis {

void LogDocumentBuilder::Begin(std::string_view created) {
    m_index.Clear();
    m_visitors.clear();
    m_previousVisitor = {};
    m_previousHost.clear();
    m_totalVisits = m_totalPages = m_totalKB = 0;
    xmllog::BeginLogDocument(m_cursor, created);
    m_cursor.EnterElement();
}

std::string_view LogDocumentBuilder::StoredHost(const std::string& host) {
    // Hosts are looked up and indexed in the form ToXmlText gives them, with m_hostScratch as its
    // buffer.
    return ToXmlText(host, m_hostScratch);
}

bool LogDocumentBuilder::FindVisitor(std::string_view host) {
    // Consecutive lines of one host are common; they need no lookup.
    XmlElement visitor = m_previousVisitor;
    if (!visitor || host != m_previousHost) {
        const std::uint32_t number = m_index.Find(host);
        visitor = number == HostIndex::kNotFound ? XmlElement{} : m_visitors[number];
    }
    if (visitor) {
        m_cursor.MoveToElement(visitor);
        return true;
    }
    if (!m_visitors.empty()) {
        m_cursor.MoveToElement(m_visitors.back());
    } else {
        m_cursor.ResetToDocument();
        m_cursor.FindElement(xmllog::dataroot);
        m_cursor.EnterElement();
    }
    return false;
}

void LogDocumentBuilder::Merge(const CAccessLogRecord& record) {
    const std::string_view host = StoredHost(record.m_strHost);
    const std::int64_t bytes = record.m_nBytes;
    // Totals grow through AddCapped for every merged line, whether the visitor is new or not.
    m_totalPages = xmllog::AddCapped(m_totalPages, 1);
    m_totalKB = xmllog::AddCapped(m_totalKB, xmllog::KilobytesOf(bytes));

    if (!FindVisitor(host)) {
        AddVisitor(host, record);
        m_totalVisits = xmllog::AddCapped(m_totalVisits, 1);
        return;
    }
    XmlElement visitor = m_cursor.GetCurrentElement();
    // A visit is a run of consecutive lines of one visitor. Lines of A, A, B, A give A 2 visits
    // and 3 pages, and 3 visits in all.
    if (visitor != m_previousVisitor) {
        xmllog::AddToCounter(m_cursor, xmllog::visits, 1);
        xmllog::AddToCounter(m_cursor, xmllog::pages, 1);
        xmllog::AddToCounter(m_cursor, xmllog::bytes, bytes);
        m_cursor.EnterElement();
        if (m_cursor.FindElement(xmllog::visits)) {
            m_cursor.EnterElement();
            AddVisit(record);
            m_cursor.LeaveElement();
        }
        m_cursor.LeaveElement();
        m_totalVisits = xmllog::AddCapped(m_totalVisits, 1);
        m_previousVisitor = visitor;
        m_previousHost.assign(host);
    } else {
        xmllog::AddToCounter(m_cursor, xmllog::pages, 1);
        xmllog::AddToCounter(m_cursor, xmllog::bytes, bytes);
    }
}

void LogDocumentBuilder::AddVisitor(std::string_view host, const CAccessLogRecord& record) {
    m_cursor.AddElement(xmllog::visitor);
    XmlElement visitor = m_cursor.GetCurrentElement();
    m_cursor.SetAttributeText(visitor, xmllog::host, record.m_strHost);
    // A new visitor starts at one visit and one page, with its first line's bytes.
    m_cursor.SetAttributeInt(visitor, xmllog::visits, 1);
    m_cursor.SetAttributeInt(visitor, xmllog::pages, 1);
    m_cursor.SetAttributeInt(visitor, xmllog::bytes, record.m_nBytes);
    m_cursor.EnterElement();
    m_cursor.AddElement(xmllog::visits);
    m_cursor.EnterElement();
    AddVisit(record);
    m_cursor.LeaveElement();
    m_cursor.AddElement(xmllog::whois);
    m_cursor.LeaveElement();

    // Hosts are added only here, only when new, and alongside m_visitors, so the number returned
    // equals the element's place in m_visitors.
    m_index.FindOrAdd(host);
    m_visitors.push_back(visitor);
    m_previousVisitor = visitor;
    m_previousHost.assign(host);
}

// Appends one `visit` with the line's values at the end of the current
// `visits` element (the cursor stands inside it with no current element).
void LogDocumentBuilder::AddVisit(const CAccessLogRecord& record) {
    m_cursor.AddElement(xmllog::visit);
    m_cursor.SetAttributeText(m_cursor.GetCurrentElement(), xmllog::date, record.m_strDate);
    m_cursor.EnterElement();
    m_cursor.AddElement(xmllog::cmd, record.m_strCmd);
    m_cursor.AddElement(xmllog::request, record.m_strRequest);
    m_cursor.AddElement(xmllog::httpver, record.m_strHttpVer);
    m_cursor.AddElement(xmllog::httpcode, record.GetHttpCodeText());
    m_cursor.AddElement(xmllog::referrer, record.m_strReferrer);
    m_cursor.AddElement(xmllog::agent, record.m_strAgent);
    m_cursor.LeaveElement();
}

LogTotals LogDocumentBuilder::Finish() {
    m_cursor.ResetToDocument();
    m_cursor.FindElement(xmllog::dataroot);
    // Totals are written on dataroot; the visitor count returned is the index's size, one per
    // distinct host.
    xmllog::WriteTotals(m_cursor, m_cursor.GetCurrentElement(), m_totalVisits, m_totalPages, m_totalKB);
    // As the document holds them, read back.
    return {xmllog::ParseDecimalPrefix(m_cursor.GetAttributeText(xmllog::totalvisitors)),
            xmllog::ParseDecimalPrefix(m_cursor.GetAttributeText(xmllog::totalpages)),
            xmllog::ParseDecimalPrefix(m_cursor.GetAttributeText(xmllog::totalKB)), m_index.Size()};
}

bool LogDocumentBuilder::Write(SafeFileWriter& out, const std::atomic<bool>* cancel) {
    // Cancellation is checked once, before the save starts; SaveTo itself is not interrupted here.
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    m_cursor.SaveTo(out);
    return true;
}

}  // namespace corvantis
