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
    if (!cursor.FindElement(xmllog::dataroot)) {
        result.error = path + ": no dataroot element: not an XML log";
        return result;
    }
    result.hasRoot = true;
    result.totalVisitors = cursor.GetAttributeText(xmllog::totalvisitors);
    result.totalPages = cursor.GetAttributeText(xmllog::totalpages);
    result.totalKB = cursor.GetAttributeText(xmllog::totalKB);

    cursor.EnterElement();
    if (!cursor.FindElement(xmllog::visitor)) return result;
    do {
        VisitorRow& row = result.rows.emplace_back();
        row.host = cursor.GetAttributeText(xmllog::host);
        row.visits = cursor.GetAttributeText(xmllog::visits);
        row.pages = cursor.GetAttributeText(xmllog::pages);
        row.bytes = cursor.GetAttributeText(xmllog::bytes);
        cursor.EnterElement();
        if (cursor.FindElement(xmllog::visits)) {
            cursor.EnterElement();
            if (cursor.FindElement(xmllog::visit)) row.firstVisit = cursor.GetAttributeText(xmllog::date);
            cursor.LeaveElement();
        }
        cursor.LeaveElement();
    } while (cursor.FindElement(xmllog::visitor));
    return result;
}

}  // namespace corvantis
