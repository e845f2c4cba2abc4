#include "analysis/LogAnalysis.h"

#include "xml/XmlLogFormat.h"

namespace corvantis {

AnalysisResult AnalyzeXmlLog(CXmlCursor& cursor, const std::string& path) {
    AnalysisResult result;
    if (!cursor.LoadFromFile(path)) {
        result.error = cursor.GetLastError();
        return result;
    }
    result.loaded = true;
    cursor.ResetToDocument();
    if (!cursor.FindElement(kDataRoot)) {
        result.error = "no dataroot element: not an XML log";
        return result;
    }
    result.hasRoot = true;
    result.totalVisitors = cursor.GetAttributeText(kTotalVisitors);
    result.totalPages = cursor.GetAttributeText(kTotalPages);
    result.totalKB = cursor.GetAttributeText(kTotalKB);

    cursor.EnterElement();
    if (!cursor.FindElement(kVisitor)) return result;
    do {
        VisitorRow& row = result.rows.emplace_back();
        row.host = cursor.GetAttributeText(kHost);
        row.visits = cursor.GetAttributeText(kVisits);
        row.pages = cursor.GetAttributeText(kPages);
        row.bytes = cursor.GetAttributeText(kBytes);
        cursor.EnterElement();
        if (cursor.FindElement(kVisitsElement)) {
            cursor.EnterElement();
            if (cursor.FindElement(kVisit)) row.firstVisit = cursor.GetAttributeText(kDate);
            cursor.LeaveElement();
        }
        cursor.LeaveElement();
    } while (cursor.FindElement(kVisitor));
    return result;
}

}  // namespace corvantis
