#pragma once
// Reading an XML log back: the three totals and one row per visitor, and the
// visits of one visitor on demand.
//
// The production path streams the file (AnalyzeXmlLogFile): memory holds the
// rows, never the document, and each row remembers where its `visitor`
// element lies, so that ReadVisitorVisits can later read that element alone.
// AnalyzeXmlLog over a CXmlCursor is the literal reading through the DOM; it
// stays as the reference that tests and a fuzz target compare the stream with.
//
// Typical use (the window's drill-down, `corvantis analyze --visitor`):
//
//   AnalysisResult result = AnalyzeXmlLogFile(path, observer, &cancel);
//   if (!result.Succeeded()) show(result.error);
//   ...
//   VisitorVisits visits = ReadVisitorVisits(path, result.rows[i]);
//   if (!visits.ok) show(visits.error);

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlCursor.h"

namespace corvantis {

class XmlStreamParser;

// The visitor table's column headings, as the window and every output format
// show them (the typo is the product's own).
inline constexpr std::array<std::string_view, 5> kVisitorColumnHeadings = {"IP address", "Visits", "Page Views",
                                                                           "Bytes transfered", "First Visit"};
// The headings of one visitor's visits, in VisitRecord's order.
inline constexpr std::array<std::string_view, 7> kVisitColumnHeadings = {"Date",   "Method",   "Request", "Protocol",
                                                                         "Status", "Referrer", "Agent"};

// The reason given for a well-formed file whose top element is not dataroot:
// "PATH: not an XML log: no dataroot element". Every refusal of a file's
// content begins the same way, "PATH: not an XML log: " (or "PATH: damaged
// XML log: " once the dataroot element had begun), the parser's detail after it.
std::string NotAnXmlLogMessage(const std::string& path);
// The message for a document `parser` refused, in those words:
// `dataRootBegun` when its dataroot element had begun (then it is damaged).
std::string RefusedXmlLogMessage(const std::string& name, const XmlStreamParser& parser, bool dataRootBegun);

// Where a visitor's element lies in its file: enough to read it again alone.
struct VisitorLocation {
    bool known = false;        // false: not read from a file (standard input, the DOM reader)
    std::uint64_t index = 0;   // its place among the file's visitor rows
    std::uint64_t tagEnd = 0;  // byte offset of the '>' or "/>" ending its start tag
    std::uint64_t end = 0;     // byte offset just past the element; 0 in a file that is
                               // not UTF-8 (then the visitor is found by its index)
};

struct VisitorRow {
    std::string host;        // visitor@host
    std::string visits;      // visitor@visits
    std::string pages;       // visitor@pages
    std::string bytes;       // visitor@bytes
    std::string firstVisit;  // date of the first visit, empty when there is none
    VisitorLocation location = {};
};

struct AnalysisResult {
    bool loaded = false;     // false: the file did not load; `error` says why
    bool hasRoot = false;    // false: no dataroot at the top; totals untouched
    bool cancelled = false;  // the streaming read was stopped (then not loaded)
    std::string error;       // names the file and the reason
    std::string totalVisitors;
    std::string totalPages;
    std::string totalKB;
    std::vector<VisitorRow> rows;  // in document order

    bool Succeeded() const { return loaded && hasRoot; }
};

// Loads `path` into `cursor` and reads it. Texts are exactly the attributes'
// texts (empty when missing). Never throws for a bad file. The reference
// reader: holds the whole document.
AnalysisResult AnalyzeXmlLog(CXmlCursor& cursor, const std::string& path);
// The same reference over bytes in memory (tests, fuzzing).
AnalysisResult AnalyzeXmlLogText(CXmlCursor& cursor, std::string_view bytes, const std::string& name = "input");

// What a streaming analysis tells its caller. Called on the thread that runs
// it; an observer that owns controls marshals to its own thread.
class AnalysisObserver {
public:
    virtual ~AnalysisObserver() = default;
    // Before the first byte: the file's length (0 when unknown).
    virtual void OnStart(std::uint64_t fileLength) { (void)fileLength; }
    // After each piece read (256 KiB): the bytes read so far.
    virtual void OnProgress(std::uint64_t bytesRead) { (void)bytesRead; }
};

// The same result as AnalyzeXmlLog for every XML log, read as a stream in
// one pass. Rows are given only when the whole file parsed. A file that is
// not a regular file (a FIFO, a device, a directory) is refused before
// anything is read. `cancel`, checked after each piece, stops the read:
// then `cancelled`, nothing loaded. Never throws for a bad file; memory
// exhaustion is std::bad_alloc.
//
// Where the two readers differ, the stream is the stricter: input that is
// not well-formed XML (which the DOM parser lets pass in places: invalid
// UTF-8, repeated attributes, undeclared entities), DOCTYPEs that declare
// entities or attribute lists or name an external DTD, and encodings the two
// would decode differently (see XmlStreamReader.h), fail here.
AnalysisResult AnalyzeXmlLogFile(const std::string& path, AnalysisObserver* observer = nullptr,
                                 const std::atomic<bool>* cancel = nullptr);
// The same over an open descriptor read to its end (standard input); `name`
// names it in messages. Rows carry no location.
AnalysisResult AnalyzeXmlLogStream(int fd, const std::string& name, AnalysisObserver* observer = nullptr,
                                   const std::atomic<bool>* cancel = nullptr);
// The same over bytes in memory (tests, fuzzing); locations are offsets in
// `bytes`, `name` names it in messages.
AnalysisResult AnalyzeXmlLogBytes(std::string_view bytes, const std::string& name = "input");

// One visit of a visitor: its date and the texts of its six children, as
// CXmlCursor reads them (empty when missing).
struct VisitRecord {
    std::string date;      // visit@date
    std::string cmd;       // method
    std::string request;   // requested resource
    std::string httpver;   // protocol
    std::string httpcode;  // status
    std::string referrer;
    std::string agent;
};

struct VisitorVisits {
    bool ok = false;
    std::string error;                // names the file and the reason when !ok
    std::vector<VisitRecord> visits;  // in document order
};

// The visits of the visitor `row` (a row of AnalyzeXmlLogFile over the same
// `path`): reads only that element and loads it through CXmlCursor as a small
// document. (A log that is not in UTF-8, which no conversion writes, is
// loaded whole instead.) The `visit` children of the
// visitor's first `visits` element, as the analysis finds the first visit.
// Fails (never throws for a bad file) when the file cannot be read, the row
// has no location, or the file changed since it was analysed.
VisitorVisits ReadVisitorVisits(const std::string& path, const VisitorRow& row);
// The same from bytes held in memory (tests, fuzzing).
VisitorVisits ReadVisitorVisitsFromBytes(std::string_view bytes, const VisitorRow& row);

// The reference: the visits of the visitor element the cursor stands on.
std::vector<VisitRecord> ReadVisitsAtCursor(CXmlCursor& cursor);

}  // namespace corvantis
