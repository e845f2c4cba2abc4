#pragma once
// The reference sink: builds the XML log as a tree through CXmlCursor, one
// documented cursor step after another (one `visitor` per host, a `visit`
// per run of consecutive lines of that host, running counters kept as the
// attributes' text, the three totals on `dataroot`). Slow and memory-hungry
// on large logs; kept as the literal statement of the format that every
// other sink is compared with.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/AccessLogRecord.h"
#include "convert/HostIndex.h"
#include "convert/LogSink.h"
#include "xml/XmlCursor.h"

namespace corvantis {

class LogDocumentBuilder : public LogSink {
public:
    explicit LogDocumentBuilder(CXmlCursor& cursor) : m_cursor(cursor) {}
    LogDocumentBuilder(const LogDocumentBuilder&) = delete;
    LogDocumentBuilder& operator=(const LogDocumentBuilder&) = delete;

    // Replaces the cursor's document with an empty XML log: `dataroot` with
    // its six attributes, the totals empty. `created` is the run's start.
    void Begin(std::string_view created) override;
    void Merge(const CAccessLogRecord& record) override;
    // Writes the three totals into `dataroot`; the cursor stands on it.
    LogTotals Finish() override;
    // Saves the cursor's document.
    bool Write(SafeFileWriter& out, const std::atomic<bool>* cancel) override;

    // Positions the cursor on the `visitor` whose stored `host` equals
    // `host` and returns true. Otherwise returns false with the cursor on the
    // last visitor (or on none inside `dataroot`), so that adding an element
    // appends a new visitor after the last one.
    virtual bool FindVisitor(std::string_view host);

    std::int64_t TotalVisits() const { return m_totalVisits; }
    std::int64_t TotalPages() const { return m_totalPages; }
    std::int64_t TotalKB() const { return m_totalKB; }
    std::uint64_t Visitors() const { return m_index.Size(); }

protected:
    CXmlCursor& Cursor() { return m_cursor; }

private:
    void AddVisitor(std::string_view host, const CAccessLogRecord& record);
    void AddVisit(const CAccessLogRecord& record);
    // The host as the document holds it, so that two spellings the XML layer
    // stores alike are one visitor.
    std::string_view StoredHost(const std::string& host);

    CXmlCursor& m_cursor;
    HostIndex m_index;                   // stored host -> place in m_visitors
    std::vector<XmlElement> m_visitors;  // in document order
    XmlElement m_previousVisitor;        // visitor of the last merged line
    std::string m_previousHost;          // its stored host
    std::string m_hostScratch;
    std::int64_t m_totalVisits = 0;
    std::int64_t m_totalPages = 0;
    std::int64_t m_totalKB = 0;
};

}  // namespace corvantis
