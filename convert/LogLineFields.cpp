#include "convert/LogLineFields.h"

#include <cstdint>
#include <cstring>

#include "convert/LogTime.h"
#include "convert/TextScan.h"

namespace corvantis::logline {
namespace {

constexpr bool IsAlphaNumeric(char c) {
    return scan::IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool IsServerAndPort(std::string_view token) {
    const auto colon = token.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view port = token.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (const char c : port) {
        if (!scan::IsDigit(c)) return false;
    }
    const std::string_view name = token.substr(0, colon);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') return true;
    for (const char c : name) {
        if (!IsAlphaNumeric(c) && c != '.' && c != '-' && c != '_') return false;
    }
    return true;
}

bool LooksLikeClientHost(std::string_view token) {
    if (token.empty() || token == "-") return false;
    for (const char c : token) {
        if (!IsAlphaNumeric(c) && c != '.' && c != ':' && c != '-' && c != '_' && c != '%' && c != '[' && c != ']') {
            return false;
        }
    }
    return true;
}

bool MisreadsVirtualHost(std::string_view host, std::string_view user) {
    for (const char c : user) {
        if (scan::IsWhite(c)) return IsServerAndPort(host);
    }
    return false;
}

const char* NextFieldQuote(const char* from, const char* fieldsBegin, const char* end) {
    while (from < end) {
        const auto* quote = static_cast<const char*>(std::memchr(from, '"', static_cast<std::size_t>(end - from)));
        if (quote == nullptr) return nullptr;
        std::size_t backslashes = 0;
        for (const char* p = quote; p != fieldsBegin && p[-1] == '\\'; --p) ++backslashes;
        if (backslashes % 2 == 0) return quote;
        from = quote + 1;
    }
    return nullptr;
}

void AssignUser(std::string& target, std::string_view user) {
    if (user == "-") {
        target.clear();
    } else {
        AssignText(target, user);
    }
}

void AssignDate(std::string& target, std::string_view dateToken, std::string_view zoneToken, bool localTime) {
    if (localTime) {
        int bias = 0;
        GetLocalTimeBias(&bias);
        NormalizeLogTimeInto(target, dateToken, zoneToken, bias);
    } else {
        AssignText(target, dateToken);
        target.push_back(' ');
        target.append(zoneToken.data(), zoneToken.size());
    }
}

void AssignHead(const LineHead& head, CAccessLogRecord& record, bool localTime) {
    AssignText(record.m_strHost, head.host);
    AssignUser(record.m_strUser, head.user);
    AssignDate(record.m_strDate, head.dateToken, head.zoneToken, localTime);
}

void AssignRequestLine(std::string_view text, CAccessLogRecord& record) {
    // "%s %s %s": all three words or none of them.
    scan::TextScanner request(text);
    std::string_view method, target, protocol;
    if (request.Word(method) && request.Word(target) && request.Word(protocol)) {
        AssignText(record.m_strCmd, method);
        AssignText(record.m_strRequest, target);
        AssignText(record.m_strHttpVer, protocol);
    } else {
        record.m_strCmd.clear();
        record.m_strRequest.clear();
        record.m_strHttpVer.clear();
    }
}

std::int32_t ScanStatus(std::string_view text) {
    scan::TextScanner scanner(text);
    std::int64_t value = 0;
    bool fits = false;
    if (!scanner.Integer(value, fits, INT32_MIN, INT32_MAX) || !fits) return 0;
    return static_cast<std::int32_t>(value);
}

std::int64_t ScanSize(std::string_view text) {
    scan::TextScanner scanner(text);
    std::int64_t value = 0;
    bool fits = false;
    if (!scanner.Integer(value, fits, INT64_MIN, INT64_MAX) || !fits) return 0;
    return value;
}

void AssignReferrer(std::string& target, std::string_view text) {
    if (text == "-") {
        target.clear();
    } else {
        AssignText(target, text);
    }
}

namespace {

// The text after `open` up to `close`; a field whose closing quote is missing
// runs to the end of the line, one whose opening quote is missing is empty.
std::string_view QuotedField(const char* open, const char* close, const char* end) {
    if (open == nullptr) return {};
    const char* first = open + 1;
    const char* last = close != nullptr ? close : end;
    return {first, static_cast<std::size_t>(last - first)};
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

void AssignCombinedTail(const char* tailBegin, const char* lineEnd, CAccessLogRecord& record) {
    // The first six field quotes Q1..Q6 bound the request line (Q1-Q2),
    // status and size (Q2-Q3), referrer (Q3-Q4) and agent (Q5-Q6).
    const char* quotes[6] = {};
    const char* from = tailBegin;
    for (auto& quote : quotes) {
        quote = NextFieldQuote(from, tailBegin, lineEnd);
        if (quote == nullptr) break;
        from = quote + 1;
    }
    AssignRequestLine(QuotedField(quotes[0], quotes[1], lineEnd), record);
    ScanStatusAndSize(QuotedField(quotes[1], quotes[2], lineEnd), record);
    AssignReferrer(record.m_strReferrer, QuotedField(quotes[2], quotes[3], lineEnd));
    AssignText(record.m_strAgent, QuotedField(quotes[4], quotes[5], lineEnd));
}

}  // namespace corvantis::logline
