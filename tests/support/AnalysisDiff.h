#pragma once
// The streaming analysis against the DOM reference on the same bytes, for
// the differential tests and the fuzz target.
//
// The contract: when the stream accepts a document, the DOM accepts it too
// and both give the same totals, rows and message, and every row's visits
// read from its element alone equal the visits the DOM walks in the whole
// document. When the DOM refuses a document, so does the stream. The stream
// may refuse more (it is a conforming parser; see AnalyzeXmlLogFile).

#include <string>
#include <string_view>

#include "analysis/LogAnalysis.h"
#include "xml/XmlLogFormat.h"

namespace corvantis::test {

inline std::string RowText(const VisitorRow& row) {
    return row.host + "|" + row.visits + "|" + row.pages + "|" + row.bytes + "|" + row.firstVisit;
}

inline std::string VisitText(const VisitRecord& v) {
    return v.date + "|" + v.cmd + "|" + v.request + "|" + v.httpver + "|" + v.httpcode + "|" + v.referrer + "|" +
           v.agent;
}

inline std::string VisitsText(const std::vector<VisitRecord>& visits) {
    std::string out;
    for (const auto& visit : visits) out += VisitText(visit) + ";";
    return out;
}

inline std::string ResultText(const AnalysisResult& r) {
    std::string out = std::to_string(r.loaded) + std::to_string(r.hasRoot) + " " + r.totalVisitors + "/" +
                      r.totalPages + "/" + r.totalKB + " [" + r.error + "]";
    for (const auto& row : r.rows) out += "\n" + RowText(row);
    return out;
}

// Empty when the two readers keep the contract on `bytes`; otherwise what
// broke it.
inline std::string CompareReaders(std::string_view bytes) {
    CXmlCursor cursor;
    const AnalysisResult dom = AnalyzeXmlLogText(cursor, bytes);
    const AnalysisResult stream = AnalyzeXmlLogBytes(bytes);
    if (!dom.loaded) {
        return stream.loaded ? "the stream accepted what the DOM refused: " + dom.error : "";
    }
    if (!stream.loaded) return "";  // the stream is the stricter reader
    if (ResultText(dom) != ResultText(stream)) {
        return "results differ\nDOM: " + ResultText(dom) + "\nstream: " + ResultText(stream);
    }
    if (!stream.hasRoot) return "";
    cursor.ResetToDocument();
    cursor.FindElement(xmllog::dataroot);
    cursor.EnterElement();
    for (const VisitorRow& row : stream.rows) {
        cursor.FindElement(xmllog::visitor);
        const VisitorVisits alone = ReadVisitorVisitsFromBytes(bytes, row);
        if (!alone.ok) return "visitor " + row.host + " not read alone: " + alone.error;
        const std::string expected = VisitsText(ReadVisitsAtCursor(cursor));
        if (VisitsText(alone.visits) != expected) {
            return "visits of " + row.host + " differ\nDOM: " + expected + "\nalone: " + VisitsText(alone.visits);
        }
    }
    return "";
}

}  // namespace corvantis::test
