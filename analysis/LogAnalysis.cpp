/*
 * Reads an XML log through the DOM as the reference. AnalyzeXmlLog and AnalyzeXmlLogText each load
 * the document into the caller's CXmlCursor and report a load failure in `error`; both then share
 * ReadLoadedLog, which walks the loaded tree by finding, entering and leaving elements, filling
 * totals and one row per visitor.
 */
#include "analysis/LogAnalysis.h"

#include "xml/XmlLogFormat.h"

namespace corvantis {

namespace {

// Steps 3 to 6 of the analysis over a loaded document.
void ReadLoadedLog(CXmlCursor& cursor, const std::string& name, AnalysisResult& result) {
    result.loaded = true;
    // Starts from the document whatever the cursor last stood on, so dataroot is sought at the
    // top.
    cursor.ResetToDocument();
    if (!cursor.FindElement(xmllog::dataroot)) {
        result.error = NotAnXmlLogMessage(name);
        return;
    }
    result.hasRoot = true;
    result.totalVisitors = cursor.GetAttributeText(xmllog::totalvisitors);
    result.totalPages = cursor.GetAttributeText(xmllog::totalpages);
    result.totalKB = cursor.GetAttributeText(xmllog::totalKB);

    // The visitor search runs inside dataroot; each later FindElement in the loop looks for the
    // next visitor there.
    cursor.EnterElement();
    if (!cursor.FindElement(xmllog::visitor)) return;
    do {
        VisitorRow& row = result.rows.emplace_back();
        row.host = cursor.GetAttributeText(xmllog::host);
        row.visits = cursor.GetAttributeText(xmllog::visits);
        row.pages = cursor.GetAttributeText(xmllog::pages);
        row.bytes = cursor.GetAttributeText(xmllog::bytes);
        // Each EnterElement is paired with a LeaveElement, so the cursor is back on the visitor
        // before the next visitor is sought.
        cursor.EnterElement();
        if (cursor.FindElement(xmllog::visits)) {
            cursor.EnterElement();
            // Only the first `visit` of the first `visits` element gives the date, as in the
            // streaming reader.
            if (cursor.FindElement(xmllog::visit)) row.firstVisit = cursor.GetAttributeText(xmllog::date);
            cursor.LeaveElement();
        }
        cursor.LeaveElement();
    } while (cursor.FindElement(xmllog::visitor));
}

}  // namespace

AnalysisResult AnalyzeXmlLog(CXmlCursor& cursor, const std::string& path) {
    AnalysisResult result;
    if (!cursor.LoadFromFile(path)) {
        result.error = cursor.GetLastError();
        return result;
    }
    ReadLoadedLog(cursor, path, result);
    return result;
}

AnalysisResult AnalyzeXmlLogText(CXmlCursor& cursor, std::string_view bytes, const std::string& name) {
    AnalysisResult result;
    // Empty bytes are refused before the cursor is asked, with a message of their own.
    if (bytes.empty() || !cursor.SetDocumentText(bytes)) {
        result.error = name + ": " + (bytes.empty() ? "no document element" : cursor.GetLastError());
        return result;
    }
    ReadLoadedLog(cursor, name, result);
    return result;
}

}  // namespace corvantis
