// The analysis as a stream: the steps of AnalyzeXmlLog, taken as the tags go
// by. Depth 1 is the root (dataroot), 2 its children (visitor), 3 a
// visitor's children (its first `visits`), 4 that element's children (its
// first `visit`).
#include "analysis/LogAnalysis.h"
#include "base/ByteSource.h"
#include "base/Error.h"
#include "xml/XmlLogFormat.h"
#include "xml/XmlStreamReader.h"

namespace corvantis {

std::string NotAnXmlLogMessage(const std::string& path) {
    return path + ": not an XML log: no dataroot element";
}

std::string RefusedXmlLogMessage(const std::string& name, const XmlStreamParser& parser, bool dataRootBegun) {
    // The program's own words first, the parser's detail after them: a file
    // that never began as an XML log (a binary, an access log) is not one;
    // a log that began and then broke off is damaged.
    if (!parser.Refused()) return name + ": " + parser.Error();
    return name + (dataRootBegun ? ": damaged XML log: " : ": not an XML log: ") + parser.Error();
}

namespace {

// Builds the AnalysisResult as start and end tags arrive. m_isLog is set once the root is
// dataroot; until then every deeper tag is ignored. The other flags keep to the first `visits` of
// each visitor and the first `visit` inside it, so each row matches the DOM reader.
class AnalysisHandler final : public XmlStreamHandler {
public:
    explicit AnalysisHandler(AnalysisResult& result) : m_result(result) {}

    void OnStartElement(const XmlStreamTag& tag) override {
        switch (tag.Depth()) {
            case 1:
                // A root of another name leaves m_isLog false, so no totals or rows are taken and
                // Conclude reports the file as not a log.
                if (!tag.NameIs(xmllog::dataroot)) return;
                m_isLog = true;
                m_result.totalVisitors = tag.AttributeText(xmllog::totalvisitors);
                m_result.totalPages = tag.AttributeText(xmllog::totalpages);
                m_result.totalKB = tag.AttributeText(xmllog::totalKB);
                return;
            case 2: {
                if (!m_isLog || !tag.NameIs(xmllog::visitor)) return;
                VisitorRow& row = m_result.rows.emplace_back();
                row.host = tag.AttributeText(xmllog::host);
                row.visits = tag.AttributeText(xmllog::visits);
                row.pages = tag.AttributeText(xmllog::pages);
                row.bytes = tag.AttributeText(xmllog::bytes);
                row.location.known = true;
                // Zero-based place among the rows, used to find the visitor again when no byte
                // range is known.
                row.location.index = m_result.rows.size() - 1;
                row.location.tagEnd = tag.TagEnd();
                m_inVisitor = true;
                // Reset for every visitor so each looks for its own first `visits`.
                m_visitsSeen = false;
                return;
            }
            case 3:
                // A second `visits` element of the same visitor is ignored, since m_visitsSeen
                // stays set.
                if (m_inVisitor && !m_visitsSeen && tag.NameIs(xmllog::visits)) {
                    m_visitsSeen = true;
                    m_inFirstVisits = true;
                    m_visitSeen = false;
                }
                return;
            case 4:
                if (m_inFirstVisits && !m_visitSeen && tag.NameIs(xmllog::visit)) {
                    m_visitSeen = true;
                    m_result.rows.back().firstVisit = tag.AttributeText(xmllog::date);
                }
                return;
            default: return;
        }
    }

    void OnEndElement(int depth, std::uint64_t end) override {
        if (depth == 3) {
            // Elements at depth 3 do not nest, so any depth-3 end closes the first `visits` if it
            // was open.
            m_inFirstVisits = false;
        } else if (depth == 2 && m_inVisitor) {
            m_inVisitor = false;
            VisitorLocation& where = m_result.rows.back().location;
            // When either offset is unknown both are zeroed, and the row is found again by its
            // index.
            if (end == kUnknownOffset || where.tagEnd == kUnknownOffset) {
                where.tagEnd = 0;
                where.end = 0;
            } else {
                where.end = end;
            }
        }
    }

    bool IsLog() const { return m_isLog; }

private:
    AnalysisResult& m_result;
    bool m_isLog = false;
    bool m_inVisitor = false;
    bool m_visitsSeen = false;
    bool m_inFirstVisits = false;
    bool m_visitSeen = false;
};

// Turns the outcome of a parse into the result AnalyzeXmlLog gives.
void Conclude(AnalysisResult& result, const AnalysisHandler& handler, const XmlStreamParser& parser, bool parsed,
              const std::string& name) {
    if (!parsed) {
        // A failed parse drops any totals and rows gathered before the failure; the message
        // depends on whether dataroot had begun.
        result = AnalysisResult{};
        result.cancelled = parser.Cancelled();
        result.error = RefusedXmlLogMessage(name, parser, handler.IsLog());
        return;
    }
    // Well-formed but not a log: loaded stays true while hasRoot stays false, so Succeeded is
    // false with the reason in `error`.
    result.loaded = true;
    if (!handler.IsLog()) {
        result.totalVisitors.clear();
        result.totalPages.clear();
        result.totalKB.clear();
        result.rows.clear();
        result.error = NotAnXmlLogMessage(name);
        return;
    }
    result.hasRoot = true;
}

// Reads the whole of `source`. A read error or corrupt compressed data is
// the source's message ("NAME: reason").
AnalysisResult AnalyzeSource(ByteSource& source, std::uint64_t length, const std::string& name,
                             AnalysisObserver* observer, const std::atomic<bool>* cancel) {
    AnalysisResult result;
    AnalysisHandler handler(result);
    XmlStreamParser parser(handler);
    if (observer) observer->OnStart(length);
    try {
        // Called after each piece: progress is reported, then a true return continues and false
        // stops when `cancel` is set; a relaxed load suffices for reading a single flag.
        const bool parsed = parser.ParseAll(source, [&](std::uint64_t bytesRead) {
            if (observer) observer->OnProgress(bytesRead);
            return cancel == nullptr || !cancel->load(std::memory_order_relaxed);
        });
        Conclude(result, handler, parser, parsed, name);
    } catch (const Error& error) {
        // A read error or corrupt compressed data replaces any partial result with the source's
        // message.
        result = AnalysisResult{};
        result.error = error.what();
    }
    return result;
}

}  // namespace

AnalysisResult AnalyzeXmlLogFile(const std::string& path, AnalysisObserver* observer, const std::atomic<bool>* cancel) {
    XmlInputFile file(path);
    if (!file.IsOpen()) {
        AnalysisResult result;
        // A path that could not be opened, or is not a regular file, fails before any byte is
        // read.
        result.error = file.Error();
        return result;
    }
    try {
        return AnalyzeSource(file.Stream(), file.Size(), path, observer, cancel);
    } catch (const Error& error) {
        AnalysisResult result;
        result.error = error.what();
        return result;
    }
}

AnalysisResult AnalyzeXmlLogStream(int fd, const std::string& name, AnalysisObserver* observer,
                                   const std::atomic<bool>* cancel) {
    AnalysisResult result;
    try {
        const std::unique_ptr<ByteSource> source = OpenByteSource(fd, name);
        result = AnalyzeSource(*source, 0, name, observer, cancel);
    } catch (const Error& error) {
        result.error = error.what();
    }
    // Standard input cannot be read again: its rows have nowhere to point.
    for (VisitorRow& row : result.rows) row.location = {};
    return result;
}

AnalysisResult AnalyzeXmlLogBytes(std::string_view bytes, const std::string& name) {
    AnalysisResult result;
    AnalysisHandler handler(result);
    XmlStreamParser parser(handler);
    // All the bytes go to the parser in one call with no observer or cancel, so locations are
    // offsets into `bytes`.
    const bool parsed = parser.Feed(bytes, true);
    Conclude(result, handler, parser, parsed, name);
    return result;
}

}  // namespace corvantis
