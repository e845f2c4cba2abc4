#pragma once
// Internal to convert/: how each field of an access-log line becomes a member
// of the record. The combined parser, the tolerant combined reader and the
// compiled log formats all fill the record through these, so a field means the
// same whichever of them read the line.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/AccessLogRecord.h"
#include "convert/LogTime.h"
#include "convert/TextScan.h"

namespace corvantis::logline {

inline void AssignText(std::string& target, std::string_view text) {
    target.assign(text.data(), text.size());
}

// The next double quote at or after `from` that bounds a field. A quote after
// an odd number of backslashes was escaped by the server (\" inside a request
// or an agent) and is passed over; after an even number the backslashes
// escape each other. Backslashes are counted back to `fieldsBegin` at most.
// Null when there is none before `end`.
inline const char* NextFieldQuote(const char* from, const char* fieldsBegin, const char* end) {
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

// The part of a line before its request: client host, user as written ("-"
// for none), the time stamp's date and zone tokens (the zone may be empty).
struct LineHead {
    std::string_view host;
    std::string_view user;
    std::string_view dateToken;
    std::string_view zoneToken;
};

// The user as written, "-" as empty text.
inline void AssignUser(std::string& target, std::string_view user) {
    if (user == "-") {
        target.clear();
    } else {
        AssignText(target, user);
    }
}

// The date as logged or in local time, as AssignHead writes it.
inline void AssignDate(std::string& target, std::string_view dateToken, std::string_view zoneToken, bool localTime) {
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

// Host as written; user "-" as empty text; the date as logged ("date zone")
// or, with `localTime`, moved to the computer's local time (empty when the
// time stamp does not convert).
inline void AssignHead(const LineHead& head, CAccessLogRecord& record, bool localTime) {
    AssignText(record.m_strHost, head.host);
    AssignUser(record.m_strUser, head.user);
    AssignDate(record.m_strDate, head.dateToken, head.zoneToken, localTime);
}

// A request line: method, target and protocol when it holds three words (more
// are ignored); all three empty otherwise.
inline void AssignRequestLine(std::string_view text, CAccessLogRecord& record) {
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

// "%d": optional white space and sign, then digits; 0 when there are none or
// the value does not fit.
inline std::int32_t ScanStatus(std::string_view text) {
    scan::TextScanner scanner(text);
    std::int64_t value = 0;
    bool fits = false;
    if (!scanner.Integer(value, fits, INT32_MIN, INT32_MAX) || !fits) return 0;
    return static_cast<std::int32_t>(value);
}

inline std::int64_t ScanSize(std::string_view text) {
    scan::TextScanner scanner(text);
    std::int64_t value = 0;
    bool fits = false;
    if (!scanner.Integer(value, fits, INT64_MIN, INT64_MAX) || !fits) return 0;
    return value;
}

// The referrer, "-" as empty text.
inline void AssignReferrer(std::string& target, std::string_view text) {
    if (text == "-") {
        target.clear();
    } else {
        AssignText(target, text);
    }
}

// The text after `open` up to `close`; a field whose closing quote is missing
// runs to the end of the line, one whose opening quote is missing is empty.
inline std::string_view QuotedField(const char* open, const char* close, const char* end) {
    if (open == nullptr) return {};
    const char* first = open + 1;
    const char* last = close != nullptr ? close : end;
    return {first, static_cast<std::size_t>(last - first)};
}

// "%d %d" into status and size. A field that does not scan ends the scan;
// a number too large for its member reads as 0.
inline void ScanStatusAndSize(std::string_view text, CAccessLogRecord& record) {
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

// What follows the time stamp's "]" in the combined layout: the first six
// field quotes bound the request line, status and size, referrer and agent.
// Fewer quotes leave the fields they would bound empty (or 0); a field whose
// closing quote is missing runs to the end of the line.
inline void AssignCombinedTail(const char* tailBegin, const char* lineEnd, CAccessLogRecord& record) {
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

// "NAME:PORT" as a server writes its virtual host and port: a name (letters,
// digits, dots, hyphens, underscores) or a bracketed address, a colon, and one
// to five digits. An IPv6 client address ("2001:db8::1") is none: its part
// before the last colon holds colons.
bool IsServerAndPort(std::string_view token);

// A client as servers write it: an IPv4 or IPv6 address (a zone index
// included) or a host name; never "-".
bool LooksLikeClientHost(std::string_view token);

// True for a host NAME:PORT with a user of several words: a line of the
// vhost_combined layout read one field off, whose visitor would be made up.
// A reader that lets the user hold blanks refuses such a reading.
bool MisreadsVirtualHost(std::string_view host, std::string_view user);

}  // namespace corvantis::logline
