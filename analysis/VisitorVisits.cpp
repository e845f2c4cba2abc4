// One visitor's visits, read from its element alone.
#include "analysis/LogAnalysis.h"
#include "xml/XmlLogFormat.h"
#include "xml/XmlStreamReader.h"

namespace corvantis {
namespace {

// The text of the first child element `name` of the current element.
std::string ChildText(CXmlCursor& cursor, std::string_view name) {
    cursor.ResetChildPosition();
    cursor.EnterElement();
    std::string text = cursor.FindElement(name) ? cursor.GetElementText() : std::string();
    cursor.LeaveElement();
    return text;
}

// The visitor's element after its file's prolog (the declaration gives the
// encoding) is a document of its own; it must still be the visitor the row
// was read from.
VisitorVisits LoadVisitor(const std::string& prolog, const std::string& element,
                          const VisitorRow& row, const std::string& name) {
    VisitorVisits result;
    CXmlCursor cursor;
    if (!cursor.SetDocumentText(prolog + element) || !cursor.FindElement(xmllog::visitor) ||
        cursor.GetAttributeText(xmllog::host) != row.host) {
        result.error = name + ": the file has changed since it was analysed";
        return result;
    }
    result.visits = ReadVisitsAtCursor(cursor);
    result.ok = true;
    return result;
}

bool HasLocation(const VisitorRow& row) { return row.location.length > 0; }

}  // namespace

std::vector<VisitRecord> ReadVisitsAtCursor(CXmlCursor& cursor) {
    std::vector<VisitRecord> visits;
    cursor.ResetChildPosition();
    cursor.EnterElement();
    if (cursor.FindElement(xmllog::visits)) {
        cursor.EnterElement();
        while (cursor.FindElement(xmllog::visit)) {
            VisitRecord& visit = visits.emplace_back();
            visit.date = cursor.GetAttributeText(xmllog::date);
            visit.cmd = ChildText(cursor, xmllog::cmd);
            visit.request = ChildText(cursor, xmllog::request);
            visit.httpver = ChildText(cursor, xmllog::httpver);
            visit.httpcode = ChildText(cursor, xmllog::httpcode);
            visit.referrer = ChildText(cursor, xmllog::referrer);
            visit.agent = ChildText(cursor, xmllog::agent);
        }
        cursor.LeaveElement();
    }
    cursor.LeaveElement();
    return visits;
}

VisitorVisits ReadVisitorVisits(const std::string& path, const VisitorRow& row) {
    VisitorVisits result;
    if (!HasLocation(row)) {
        result.error = path + ": the visitor " + row.host + " was not read from a file";
        return result;
    }
    XmlInputFile file(path);
    const VisitorLocation& where = row.location;
    if (file.IsOpen() && where.offset + where.length > file.Size()) {
        result.error = path + ": the file has changed since it was analysed";
        return result;
    }
    std::string prolog;
    std::string element;
    if (!file.IsOpen() || !file.Read(0, where.prologLength, prolog) ||
        !file.Read(where.offset, where.length, element)) {
        result.error = file.Error();
        return result;
    }
    return LoadVisitor(prolog, element, row, path);
}

VisitorVisits ReadVisitorVisitsFromBytes(std::string_view bytes, const VisitorRow& row) {
    const VisitorLocation& where = row.location;
    if (!HasLocation(row) || where.prologLength > bytes.size() || where.offset > bytes.size() ||
        where.length > bytes.size() - where.offset) {
        VisitorVisits result;
        result.error = "input: the visitor has no place in it";
        return result;
    }
    return LoadVisitor(std::string(bytes.substr(0, where.prologLength)),
                       std::string(bytes.substr(where.offset, where.length)), row, "input");
}

}  // namespace corvantis
