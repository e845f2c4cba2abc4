// One visitor's visits, read from its element alone.
#include "analysis/LogAnalysis.h"
#include "base/Error.h"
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

const char* const kChanged = ": the file has changed since it was analysed";

// The visitor's element is a document of its own (a UTF-8 file needs no
// declaration to say so); it must still be the visitor the row was read
// from.
VisitorVisits LoadVisitor(const std::string& element, const VisitorRow& row, const std::string& name) {
    VisitorVisits result;
    CXmlCursor cursor;
    if (!cursor.SetDocumentText(element) || !cursor.FindElement(xmllog::visitor) ||
        cursor.GetAttributeText(xmllog::host) != row.host) {
        result.error = name + kChanged;
        return result;
    }
    result.visits = ReadVisitsAtCursor(cursor);
    result.ok = true;
    return result;
}

// The visitor found by its place in a whole loaded log: for a file whose
// byte places the reader could not give.
VisitorVisits FindInLoadedLog(CXmlCursor& cursor, const VisitorRow& row, const std::string& name) {
    VisitorVisits result;
    cursor.ResetToDocument();
    bool found = cursor.FindElement(xmllog::dataroot) && cursor.EnterElement();
    for (std::uint64_t i = 0; found && i <= row.location.index; ++i) found = cursor.FindElement(xmllog::visitor);
    if (!found || cursor.GetAttributeText(xmllog::host) != row.host) {
        result.error = name + kChanged;
        return result;
    }
    result.visits = ReadVisitsAtCursor(cursor);
    result.ok = true;
    return result;
}

// Where the start tag ending at `tagEnd` begins: the last '<' before it
// (a start tag holds no other, since attribute values cannot). `read` gives
// the bytes of a range; false when it cannot.
template <typename Read>
bool FindTagStart(std::uint64_t tagEnd, std::uint64_t& start, Read read) {
    constexpr std::uint64_t kWindow = 4096;
    std::string window;
    for (std::uint64_t to = tagEnd; to > 0;) {
        const std::uint64_t from = to > kWindow ? to - kWindow : 0;
        if (!read(from, to - from, window)) return false;
        if (const std::size_t at = window.rfind('<'); at != std::string::npos) {
            start = from + at;
            return true;
        }
        to = from;
    }
    return false;
}

// The whole decompressed document of a compressed file.
bool ReadAll(XmlInputFile& file, std::string& out) {
    try {
        ByteSource& source = file.Stream();
        std::string piece(std::size_t{1} << 18, '\0');
        while (const std::size_t got = source.Read(piece.data(), piece.size())) out.append(piece.data(), got);
        return true;
    } catch (const Error&) {
        return false;
    }
}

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
    const VisitorLocation& where = row.location;
    if (!where.known) {
        result.error = path + ": the visitor " + row.host + " was not read from a file";
        return result;
    }
    XmlInputFile file(path);
    if (!file.IsOpen()) {
        result.error = file.Error();
        return result;
    }
    if (where.end == 0) {
        CXmlCursor cursor;
        bool loaded = false;
        if (file.IsCompressed()) {
            std::string whole;
            loaded = ReadAll(file, whole) && cursor.SetDocumentText(whole);
        } else {
            loaded = cursor.LoadFromFile(path);
        }
        if (!loaded) {
            result.error = path + kChanged;
            return result;
        }
        return FindInLoadedLog(cursor, row, path);
    }
    // A compressed file's decompressed length is known only by reading it.
    if ((!file.IsCompressed() && where.end > file.Size()) || where.tagEnd >= where.end) {
        result.error = path + kChanged;
        return result;
    }
    std::uint64_t start = 0;
    std::string element;
    const auto read = [&](std::uint64_t offset, std::uint64_t length, std::string& out) {
        return file.Read(offset, length, out);
    };
    if (!FindTagStart(where.tagEnd, start, read)) {
        result.error = file.Error().empty() ? path + kChanged : file.Error();
        return result;
    }
    if (!file.Read(start, where.end - start, element)) {
        result.error = file.Error();
        return result;
    }
    return LoadVisitor(element, row, path);
}

VisitorVisits ReadVisitorVisitsFromBytes(std::string_view bytes, const VisitorRow& row) {
    const std::string name = "input";
    const VisitorLocation& where = row.location;
    VisitorVisits result;
    if (!where.known || where.end > bytes.size() || (where.end != 0 && where.tagEnd >= where.end)) {
        result.error = name + ": the visitor has no place in it";
        return result;
    }
    if (where.end == 0) {
        CXmlCursor cursor;
        if (!cursor.SetDocumentText(bytes)) {
            result.error = name + kChanged;
            return result;
        }
        return FindInLoadedLog(cursor, row, name);
    }
    std::uint64_t start = 0;
    const auto read = [&](std::uint64_t offset, std::uint64_t length, std::string& out) {
        out.assign(bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
        return true;
    };
    if (!FindTagStart(where.tagEnd, start, read)) {
        result.error = name + kChanged;
        return result;
    }
    return LoadVisitor(std::string(bytes.substr(start, where.end - start)), row, name);
}

}  // namespace corvantis
