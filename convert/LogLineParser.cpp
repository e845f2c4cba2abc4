#include "convert/LogLineParser.h"

#include <cstdint>
#include <cstring>

#include "convert/LogTime.h"
#include "convert/TextScan.h"

namespace corvantis {

namespace {

// The next double quote at or after `from` that bounds a field. A quote after
// an odd number of backslashes was escaped by the server (\" inside a request
// or an agent) and is passed over; after an even number the backslashes
// escape each other. Null when there is none before `end`.
const char* NextFieldQuote(const char* from, const char* tailBegin, const char* end) {
    while (from < end) {
        const auto* quote = static_cast<const char*>(std::memchr(from, '"', static_cast<std::size_t>(end - from)));
        if (quote == nullptr) return nullptr;
        std::size_t backslashes = 0;
        for (const char* p = quote; p != tailBegin && p[-1] == '\\'; --p) ++backslashes;
        if (backslashes % 2 == 0) return quote;
        from = quote + 1;
    }
    return nullptr;
}

// The text after `open` up to `close`; a field whose closing quote is missing
// runs to the end of the line, one whose opening quote is missing is empty.
std::string_view QuotedField(const char* open, const char* close, const char* end) {
    if (open == nullptr) return {};
    const char* first = open + 1;
    const char* last = close != nullptr ? close : end;
    return {first, static_cast<std::size_t>(last - first)};
}

void Assign(std::string& target, std::string_view text) {
    target.assign(text.data(), text.size());
}

// "%d %d" into status and size. A field that does not scan ends the scan;
// a number too large for its member reads as 0.
void ScanStatusAndSize(std::string_view text, CAccessLogRecord& record) {
    record.m_nHttpCode = 0;
    record.m_nBytes = 0;
    scan::TextScanner scanner(text);
    std::int64_t value = 0;
    bool fits = false;
    if (!scanner.Integer(value, fits, INT32_MIN, INT32_MAX)) return;
    record.m_nHttpCode = fits ? static_cast<std::int32_t>(value) : 0;
    if (!scanner.Integer(value, fits, INT64_MIN, INT64_MAX)) return;
    record.m_nBytes = fits ? value : 0;
}

}  // namespace

std::string_view LineRejectionText(LineRejection reason) {
    // One row per LineRejection, in its order.
    static constexpr std::string_view kTexts[kLineRejectionCount] = {
        "accepted",
        "empty line",
        "no closing bracket",
        "too few fields before the time stamp",
        "no opening bracket before the time stamp",
        "no time stamp",
        "line too long",
    };
    const auto index = static_cast<std::size_t>(reason);
    return index < kLineRejectionCount ? kTexts[index] : std::string_view("unknown reason");
}

bool ParseLogLine(std::string_view line, CAccessLogRecord& record, bool localTime) {
    return ParseLogLineWithReason(line, record, localTime) == LineRejection::Accepted;
}

LineRejection ParseLogLineWithReason(std::string_view line, CAccessLogRecord& record, bool localTime) {
    int bias = 0;
    if (localTime) GetLocalTimeBias(&bias);
    return ParseLogLineWithReason(line, record, localTime, bias);
}

LineRejection ParseLogLineWithReason(std::string_view line, CAccessLogRecord& record, bool localTime, int bias) {
    if (line.empty()) return LineRejection::EmptyLine;
    const char* const lineEnd = line.data() + line.size();
    const auto* bracket = static_cast<const char*>(std::memchr(line.data(), ']', line.size()));
    if (bracket == nullptr) return LineRejection::NoClosingBracket;

    // The head, everything before the first "]", read as "%s %s %s [%s %s]":
    // host, logname, user, date token, zone token. Only the zone may be missing.
    scan::TextScanner head(std::string_view(line.data(), static_cast<std::size_t>(bracket - line.data())));
    std::string_view host, logname, user, dateToken, zoneToken;
    if (!head.Word(host) || !head.Word(logname) || !head.Word(user)) return LineRejection::TooFewFields;
    head.SkipWhite();
    if (!head.Literal('[')) return LineRejection::NoOpeningBracket;
    if (!head.Word(dateToken)) return LineRejection::NoTimeStamp;
    head.Word(zoneToken);

    // The tail: the first six field quotes Q1..Q6 bound the request line
    // (Q1-Q2), status and size (Q2-Q3), referrer (Q3-Q4) and agent (Q5-Q6).
    const char* const tailBegin = bracket + 1;
    const char* quotes[6] = {};
    const char* from = tailBegin;
    for (auto& quote : quotes) {
        quote = NextFieldQuote(from, tailBegin, lineEnd);
        if (quote == nullptr) break;
        from = quote + 1;
    }
    const std::string_view requestText = QuotedField(quotes[0], quotes[1], lineEnd);
    const std::string_view statusText = QuotedField(quotes[1], quotes[2], lineEnd);
    const std::string_view referrerText = QuotedField(quotes[2], quotes[3], lineEnd);
    const std::string_view agentText = QuotedField(quotes[4], quotes[5], lineEnd);

    Assign(record.m_strHost, host);
    if (user == "-") {
        record.m_strUser.clear();
    } else {
        Assign(record.m_strUser, user);
    }
    if (localTime) {
        NormalizeLogTimeInto(record.m_strDate, dateToken, zoneToken, bias);
    } else {
        Assign(record.m_strDate, dateToken);
        record.m_strDate.push_back(' ');
        record.m_strDate.append(zoneToken.data(), zoneToken.size());
    }

    // "%s %s %s": all three words or none of them.
    scan::TextScanner request(requestText);
    std::string_view method, target, protocol;
    if (request.Word(method) && request.Word(target) && request.Word(protocol)) {
        Assign(record.m_strCmd, method);
        Assign(record.m_strRequest, target);
        Assign(record.m_strHttpVer, protocol);
    } else {
        record.m_strCmd.clear();
        record.m_strRequest.clear();
        record.m_strHttpVer.clear();
    }

    ScanStatusAndSize(statusText, record);

    if (referrerText == "-") {
        record.m_strReferrer.clear();
    } else {
        Assign(record.m_strReferrer, referrerText);
    }
    Assign(record.m_strAgent, agentText);
    return LineRejection::Accepted;
}

}  // namespace corvantis
