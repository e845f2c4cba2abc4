#pragma once
// Internal to convert/: how each field of an access-log line becomes a member
// of the record. The combined parser, the tolerant combined reader and the
// compiled log formats all fill the record through these, so a field means the
// same whichever of them read the line.

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/AccessLogRecord.h"

namespace corvantis::logline {

// The next double quote at or after `from` that bounds a field. A quote after
// an odd number of backslashes was escaped by the server (\" inside a request
// or an agent) and is passed over; after an even number the backslashes
// escape each other. Backslashes are counted back to `fieldsBegin` at most.
// Null when there is none before `end`.
const char* NextFieldQuote(const char* from, const char* fieldsBegin, const char* end);

// The part of a line before its request: client host, user as written ("-"
// for none), the time stamp's date and zone tokens (the zone may be empty).
struct LineHead {
    std::string_view host;
    std::string_view user;
    std::string_view dateToken;
    std::string_view zoneToken;
};

// Host as written; user "-" as empty text; the date as logged ("date zone")
// or, with `localTime`, moved to the computer's local time (empty when the
// time stamp does not convert).
void AssignHead(const LineHead& head, CAccessLogRecord& record, bool localTime);

// The user as written, "-" as empty text.
void AssignUser(std::string& target, std::string_view user);

// The date as logged or in local time, as AssignHead writes it.
void AssignDate(std::string& target, std::string_view dateToken, std::string_view zoneToken, bool localTime);

// A request line: method, target and protocol when it holds three words (more
// are ignored); all three empty otherwise.
void AssignRequestLine(std::string_view text, CAccessLogRecord& record);

// "%d": optional white space and sign, then digits; 0 when there are none or
// the value does not fit.
std::int32_t ScanStatus(std::string_view text);
std::int64_t ScanSize(std::string_view text);

// The referrer, "-" as empty text.
void AssignReferrer(std::string& target, std::string_view text);

// What follows the time stamp's "]" in the combined layout: the first six
// field quotes bound the request line, status and size, referrer and agent.
// Fewer quotes leave the fields they would bound empty (or 0); a field whose
// closing quote is missing runs to the end of the line.
void AssignCombinedTail(const char* tailBegin, const char* lineEnd, CAccessLogRecord& record);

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

inline void AssignText(std::string& target, std::string_view text) {
    target.assign(text.data(), text.size());
}

}  // namespace corvantis::logline
