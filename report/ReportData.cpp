// The report's pass over an XML log: the analysis' walk (dataroot, its
// visitors, each visitor's first `visits`), taken down to every visit and
// the texts of its first request. Depth 1 is dataroot, 2 a visitor, 3 its
// `visits`, 4 a visit, 5 the visit's children.
#include "report/ReportData.h"

#include <algorithm>

#include "agents/AgentClassifier.h"
#include "analysis/LogAnalysis.h"
#include "base/ByteSource.h"
#include "base/Error.h"
#include "convert/LogTime.h"
#include "xml/XmlLogFormat.h"
#include "xml/XmlStreamReader.h"
#include "report/VisitTally.h"
#include "xml/XmlText.h"

namespace corvantis {
namespace {

// A scheme starts with a letter, then letters, digits, '+', '-' or '.'.
bool IsSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// Only ASCII letters change, and the locale is not consulted, so UTF-8 host bytes pass through
// unchanged.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Keeps the kTopRows largest by one counter; on equal values the earlier
// visitor stays ahead, as the log lists them.
class Ranking {
public:
    // `field` selects which counter of RankedVisitor orders the rows.
    explicit Ranking(std::int64_t RankedVisitor::*field) : m_field(field) {}

    // When full, a value not above the last row is dropped, so a tie never displaces an earlier
    // visitor. upper_bound with a descending comparison places the newcomer after equal rows: rows
    // 9, 5, 5 take a new 5 fourth. When the list is already full, that newcomer is then popped.
    void Offer(const RankedVisitor& visitor) {
        const std::int64_t value = visitor.*m_field;
        if (m_rows.size() == kTopRows && value <= m_rows.back().*m_field) return;
        const auto place = std::upper_bound(m_rows.begin(), m_rows.end(), value,
                                            [&](std::int64_t v, const RankedVisitor& row) { return v > row.*m_field; });
        m_rows.insert(place, visitor);
        if (m_rows.size() > kTopRows) m_rows.pop_back();
    }

    // Moves the rows out, so this is meant to be called once, by Finish.
    std::vector<RankedVisitor> Take() { return std::move(m_rows); }

private:
    std::int64_t RankedVisitor::*m_field;
    std::vector<RankedVisitor> m_rows;
};

// The first request's texts that the report counts.
enum class Field { None, Request, Status, Referrer, Agent };

// Follows the depth and a chain of flags (log, visitor, first visits, visit, field), each set only
// when its parent's flag is set. Every visit is handed to the tally as it ends.
class ReportHandler final : public XmlStreamHandler {
public:
    ReportHandler(ReportData& data, const std::string& agentPatterns) : m_data(data), m_tally(agentPatterns) {}

    // Without this, OnText would receive no character data.
    bool WantsText() const override { return true; }

    void OnStartElement(const XmlStreamTag& tag) override {
        m_depth = tag.Depth();
        switch (m_depth) {
            case 1:
                // A root of another name leaves m_isLog false, so nothing below counts and
                // Conclude reports the file as not an XML log.
                if (!tag.NameIs(xmllog::dataroot)) return;
                m_isLog = true;
                m_data.created = tag.AttributeText(xmllog::created);
                m_data.totalVisitsText = tag.AttributeText(xmllog::totalvisitors);
                m_data.totalPagesText = tag.AttributeText(xmllog::totalpages);
                m_data.totalKBText = tag.AttributeText(xmllog::totalKB);
                return;
            case 2: {
                if (!m_isLog || !tag.NameIs(xmllog::visitor)) return;
                ++m_data.visitors;
                RankedVisitor visitor;
                visitor.host = tag.AttributeText(xmllog::host);
                // Counters are read as their leading decimal digits, so a malformed attribute
                // still yields a number.
                visitor.visits = xmllog::ParseDecimalPrefix(tag.AttributeText(xmllog::visits));
                visitor.pages = xmllog::ParseDecimalPrefix(tag.AttributeText(xmllog::pages));
                visitor.bytes = xmllog::ParseDecimalPrefix(tag.AttributeText(xmllog::bytes));
                m_byVisits.Offer(visitor);
                m_byPages.Offer(visitor);
                m_byBytes.Offer(visitor);
                m_inVisitor = true;
                // Reset for each visitor so that only its first `visits` child is walked.
                m_visitsSeen = false;
                return;
            }
            case 3:
                if (m_inVisitor && !m_visitsSeen && tag.NameIs(xmllog::visits)) {
                    m_visitsSeen = true;
                    m_inFirstVisits = true;
                }
                return;
            case 4:
                if (!m_inFirstVisits || !tag.NameIs(xmllog::visit)) return;
                m_inVisit = true;
                m_date = tag.AttributeText(xmllog::date);
                // Cleared so that a visit lacking a child counts that text as empty rather than
                // the previous visit's.
                for (std::string* text : {&m_request, &m_status, &m_referrer, &m_agent}) text->clear();
                m_seen = 0;
                return;
            case 5: StartField(tag); return;
            default: return;
        }
    }

    void OnText(std::string_view text) override {
        // Text arrives in chunks and is appended. Inside a nested element m_depth is 6, so that
        // element's text is skipped, while text after it resumes at depth 5.
        if (m_field != Field::None && m_depth == 5) FieldText().append(text);
    }

    void OnEndElement(int depth, std::uint64_t) override {
        // Returns m_depth to the parent's level, so text following a closed child belongs to the
        // parent.
        m_depth = depth - 1;
        switch (depth) {
            case 5: m_field = Field::None; return;
            case 4:
                // Only a visit whose start was accepted reaches the tally.
                if (m_inVisit) EndVisit();
                m_inVisit = false;
                return;
            case 3: m_inFirstVisits = false; return;
            case 2: m_inVisitor = false; return;
            default: return;
        }
    }

    bool IsLog() const { return m_isLog; }

    // To be called once, after a complete parse of a log. The totals are parsed from their texts
    // here, and the tally's result becomes perVisit.
    void Finish() {
        m_data.byVisits = m_byVisits.Take();
        m_data.byPages = m_byPages.Take();
        m_data.byBytes = m_byBytes.Take();
        m_data.totalVisits = xmllog::ParseDecimalPrefix(m_data.totalVisitsText);
        m_data.totalPages = xmllog::ParseDecimalPrefix(m_data.totalPagesText);
        m_data.totalKB = xmllog::ParseDecimalPrefix(m_data.totalKBText);
        m_data.perVisit = m_tally.Finish();
    }

private:
    // The first child of each name counts, as the cursor finds it.
    void StartField(const XmlStreamTag& tag) {
        // Children of an ignored visit, such as one outside the first `visits`, are skipped.
        if (!m_inVisit) return;
        Field field = Field::None;
        if (tag.NameIs(xmllog::request)) {
            field = Field::Request;
        } else if (tag.NameIs(xmllog::httpcode)) {
            field = Field::Status;
        } else if (tag.NameIs(xmllog::referrer)) {
            field = Field::Referrer;
        } else if (tag.NameIs(xmllog::agent)) {
            field = Field::Agent;
        } else {
            return;
        }
        // One bit per Field value: Request 2, Status 4, Referrer 8, Agent 16. A repeated child
        // finds its bit set, leaves m_field as None, and so adds no text.
        const unsigned bit = 1u << static_cast<unsigned>(field);
        if ((m_seen & bit) != 0) return;
        m_seen |= bit;
        m_field = field;
    }

    // Only called while m_field is not None, so the default serves Agent.
    std::string& FieldText() {
        switch (m_field) {
            case Field::Request: return m_request;
            case Field::Status: return m_status;
            case Field::Referrer: return m_referrer;
            default: return m_agent;
        }
    }

    // The views refer to this handler's strings, which the next visit clears.
    void EndVisit() { m_tally.Add({m_date, m_request, m_status, m_referrer, m_agent}); }

    ReportData& m_data;
    Ranking m_byVisits{&RankedVisitor::visits};
    Ranking m_byPages{&RankedVisitor::pages};
    Ranking m_byBytes{&RankedVisitor::bytes};
    int m_depth = 0;
    bool m_isLog = false;
    bool m_inVisitor = false;
    bool m_visitsSeen = false;
    bool m_inFirstVisits = false;
    bool m_inVisit = false;
    unsigned m_seen = 0;  // the fields of this visit met so far, by bit
    Field m_field = Field::None;
    std::string m_date;
    std::string m_request;
    std::string m_status;
    std::string m_referrer;
    std::string m_agent;
    VisitTally m_tally;
};

// Checks in order: a stopped parse with cancellation gives no value; any other parse failure
// throws, its message told whether dataroot was seen; a well-formed file without dataroot throws;
// otherwise the handler finishes into `data`, which it holds by reference, before `data` is moved
// out.
std::optional<ReportData> Conclude(ReportData& data, ReportHandler& handler, const XmlStreamParser& parser, bool parsed,
                                   const std::string& name) {
    if (!parsed) {
        if (parser.Cancelled()) return std::nullopt;
        throw Error(ErrorCode::Io, RefusedXmlLogMessage(name, parser, handler.IsLog()));
    }
    if (!handler.IsLog()) throw Error(ErrorCode::Io, NotAnXmlLogMessage(name));
    handler.Finish();
    return std::move(data);
}

// Reads the whole of `source` (decompressed; see base/ByteSource.h).
std::optional<ReportData> ReadSource(ByteSource& source, std::uint64_t length, const std::string& name,
                                     AnalysisObserver* observer, const std::atomic<bool>* cancel,
                                     const std::string& agentPatterns) {
    ReportData data;
    data.source = name;
    ReportHandler handler(data, agentPatterns);
    XmlStreamParser parser(handler);
    if (observer) observer->OnStart(length);
    // The callback reports progress and returns false to stop the parse once `cancel` is set; a
    // relaxed load suffices for a lone flag.
    const bool parsed = parser.ParseAll(source, [&](std::uint64_t bytesRead) {
        if (observer) observer->OnProgress(bytesRead);
        return cancel == nullptr || !cancel->load(std::memory_order_relaxed);
    });
    return Conclude(data, handler, parser, parsed, name);
}

}  // namespace

// Every conversion uses the shared m_scratch, and each result is used before the next conversion
// is made.
void VisitCounts::Add(const VisitTexts& visit, AgentClassifier* agents) {
    ++visits;
    const std::string_view date = ToXmlText(visit.date, m_scratch);
    if (const std::optional<std::int64_t> clock = LogClockTime(date)) {
        // The first dated visit sets both dates; strict comparisons keep the earlier text on equal
        // times. The clock is compared before times.Add, which would otherwise already include it.
        if (times.Dated() == 0 || *clock < times.First()) firstDate = date;
        if (times.Dated() == 0 || *clock > times.Last()) lastDate = date;
        times.Add(*clock);
    } else {
        times.AddUndated();
    }
    entryPages.Add(ToXmlText(visit.request, m_scratch));
    statuses.Add(ToXmlText(visit.status, m_scratch));
    // An empty referrer is counted apart; a non-empty text that is no web address is grouped under
    // kNotAnAddress.
    if (visit.referrer.empty()) {
        ++withoutReferrer;
    } else {
        referrers.Add(ReferringSite(ToXmlText(visit.referrer, m_scratch), m_site));
    }
    // Without a classifier the agent lists stay empty.
    if (agents == nullptr) return;
    const AgentVerdict& verdict = agents->Classify(ToXmlText(visit.agent, m_scratch));
    browsers.Add(verdict.families.family);
    systems.Add(verdict.families.os);
    // A robot also counts among the browsers and systems.
    if (verdict.robot) {
        ++robotVisits;
        robots.Add(verdict.robotName);
    }
}

std::string_view ReferringSite(std::string_view referrer, std::string& scratch) {
    std::size_t schemeEnd = 0;
    while (schemeEnd < referrer.size() && IsSchemeCharacter(referrer[schemeEnd], schemeEnd == 0)) ++schemeEnd;
    // Texts without "://" after a scheme, such as "mailto:x", are not addresses; substr stays in
    // range even at the end of the text.
    if (schemeEnd == 0 || referrer.substr(schemeEnd, 3) != "://") return kNotAnAddress;
    // The authority ends at the path, query or fragment; the host follows
    // the last '@' in it.
    const std::string_view rest = referrer.substr(schemeEnd + 3);
    std::size_t end = 0;
    std::size_t hostStart = 0;
    for (; end < rest.size(); ++end) {
        const char c = rest[end];
        if (c == '/' || c == '?' || c == '#') break;
        if (c == '@') hostStart = end + 1;
    }
    std::string_view host = rest.substr(hostStart, end - hostStart);
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return kNotAnAddress;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty()) return kNotAnAddress;
    scratch.assign(host);
    std::transform(scratch.begin(), scratch.end(), scratch.begin(), LowerAscii);
    // The view lives in `scratch` and is valid until `scratch` changes.
    return scratch;
}

std::string ReferringSite(std::string_view referrer) {
    std::string scratch;
    return std::string(ReferringSite(referrer, scratch));
}

std::optional<ReportData> ReadReportData(const std::string& path, AnalysisObserver* observer,
                                         const std::atomic<bool>* cancel, const std::string& agentPatterns) {
    // The open failure's own message becomes the Error.
    XmlInputFile file(path);
    if (!file.IsOpen()) throw Error(ErrorCode::Io, file.Error());
    return ReadSource(file.Stream(), file.Size(), path, observer, cancel, agentPatterns);
}

std::optional<ReportData> ReadReportDataStream(int fd, const std::string& name, AnalysisObserver* observer,
                                               const std::atomic<bool>* cancel, const std::string& agentPatterns) {
    const std::unique_ptr<ByteSource> source = OpenByteSource(fd, name);
    // A stream's length is not known beforehand, so the observer is started with 0.
    return ReadSource(*source, 0, name, observer, cancel, agentPatterns);
}

ReportData ReadReportDataBytes(std::string_view bytes, const std::string& name, const std::string& agentPatterns) {
    ReportData data;
    data.source = name;
    ReportHandler handler(data, agentPatterns);
    XmlStreamParser parser(handler);
    // The whole input is given at once and marked as the last, with no cancel; Conclude's result
    // is dereferenced as always present.
    const bool parsed = parser.Feed(bytes, true);
    return *Conclude(data, handler, parser, parsed, name);
}

}  // namespace corvantis
