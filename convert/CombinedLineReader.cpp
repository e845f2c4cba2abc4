#include "convert/CombinedLineReader.h"

#include <cstring>

#include "convert/LogLineFields.h"
#include "convert/LogTime.h"
#include "convert/TextScan.h"

namespace corvantis {
namespace {

using logline::LineHead;

// A well-formed time stamp opened by the "[" at `bracket`: its date and zone
// tokens; false when the text there is none.
bool ReadWellFormedStamp(const char* bracket, const char* end, LineHead& head) {
    const std::string_view rest(bracket + 1, static_cast<std::size_t>(end - bracket - 1));
    if (LogTimeStampLength(rest) == 0 || rest.size() <= kLogTimeStampLength || rest[kLogTimeStampLength] != ']') {
        return false;
    }
    head.dateToken = rest.substr(0, kLogTimeStampLength - 6);  // "dd/Mon/yyyy:hh:mm:ss"
    head.zoneToken = rest.substr(kLogTimeStampLength - 5, 5);  // "+zzzz"
    return true;
}

// The head of `line` taken up to the first "[" that opens a well-formed time
// stamp followed by ` "`: host and logname are its first two words, the user
// what lies between them and the "[" (blanks at either end dropped). Sets
// `tail` to the time stamp's "]" + 1.
bool FindTolerantHead(std::string_view line, LineHead& head, const char*& tail) {
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    for (const char* from = begin; from < end;) {
        const auto* bracket = static_cast<const char*>(std::memchr(from, '[', static_cast<std::size_t>(end - from)));
        if (bracket == nullptr) return false;
        from = bracket + 1;
        // "[", the stamp, "]", a blank and a quote.
        constexpr std::size_t kClose = 1 + kLogTimeStampLength;
        if (static_cast<std::size_t>(end - bracket) < kClose + 3 || bracket[kClose + 1] != ' ' ||
            bracket[kClose + 2] != '"' || !ReadWellFormedStamp(bracket, end, head)) {
            continue;
        }
        scan::TextScanner words(std::string_view(begin, static_cast<std::size_t>(bracket - begin)));
        std::string_view logname;
        if (!words.Word(head.host) || !words.Word(logname)) return false;
        const char* userBegin = logname.data() + logname.size();
        while (userBegin != bracket && scan::IsWhite(*userBegin)) ++userBegin;
        const char* userEnd = bracket;
        while (userEnd != userBegin && scan::IsWhite(userEnd[-1])) --userEnd;
        head.user = std::string_view(userBegin, static_cast<std::size_t>(userEnd - userBegin));
        tail = bracket + kClose + 1;
        return true;
    }
    return false;
}

// The head of a line in the vhost_combined layout: a first word NAME:PORT,
// then a client and the combined head (logname, a user of one word or more,
// the time stamp). `wellFormed` tells whether its time stamp is.
bool ReadVirtualHostHead(std::string_view line, LineHead& head, const char*& tail, bool& wellFormed) {
    scan::TextScanner words(line);
    std::string_view server, client;
    if (!words.Word(server) || !logline::IsServerAndPort(server) || !words.Word(client) ||
        !logline::LooksLikeClientHost(client)) {
        return false;
    }
    const char* const end = line.data() + line.size();
    const std::string_view rest(client.data(), static_cast<std::size_t>(end - client.data()));

    // The parser's reading of the rest: client, logname, a one-word user, "[".
    if (const auto* bracket = static_cast<const char*>(std::memchr(rest.data(), ']', rest.size()))) {
        scan::TextScanner scanner(std::string_view(rest.data(), static_cast<std::size_t>(bracket - rest.data())));
        std::string_view logname;
        if (scanner.Word(head.host) && scanner.Word(logname) && scanner.Word(head.user)) {
            scanner.SkipWhite();
            if (scanner.Literal('[') && scanner.Word(head.dateToken)) {
                scanner.Word(head.zoneToken);
                const char* const date = head.dateToken.data();
                wellFormed = LogTimeStampLength(std::string_view(date, static_cast<std::size_t>(end - date))) != 0;
                tail = bracket + 1;
                return true;
            }
        }
    }
    // A user of several words: the server writes "-" for none, so one is there.
    if (FindTolerantHead(rest, head, tail) && !head.user.empty()) {
        wellFormed = true;
        return true;
    }
    return false;
}

// True when `host` ends in ":" and one to five digits, as a server's
// NAME:PORT does (and an IPv6 address may).
bool EndsWithPort(std::string_view host) {
    std::size_t digits = 0;
    while (digits < host.size() && scan::IsDigit(host[host.size() - 1 - digits])) ++digits;
    return digits > 0 && digits <= 5 && digits < host.size() && host[host.size() - 1 - digits] == ':';
}

LineRejection Fill(const LineHead& head, const char* tail, std::string_view line, CAccessLogRecord& record,
                   bool localTime) {
    logline::AssignHead(head, record, localTime);
    logline::AssignCombinedTail(tail, line.data() + line.size(), record);
    return LineRejection::Accepted;
}

// The reading of a line that the parser refused, or whose host may be a
// server's NAME:PORT (`reason` the parser's verdict). Kept out of line: the
// common path stays short.
[[gnu::noinline]] LineRejection SecondLook(std::string_view line, CAccessLogRecord& record, bool localTime,
                                           CombinedLayout* layout, LineRejection reason) {
    LineHead head;
    const char* tail = nullptr;
    bool wellFormed = false;
    if (ReadVirtualHostHead(line, head, tail, wellFormed) && (wellFormed || reason != LineRejection::Accepted)) {
        if (layout) *layout = CombinedLayout::VirtualHost;
        return Fill(head, tail, line, record, localTime);
    }
    if (reason == LineRejection::Accepted) {
        if (layout) *layout = CombinedLayout::Combined;
        return reason;
    }
    if (FindTolerantHead(line, head, tail) && !logline::MisreadsVirtualHost(head.host, head.user)) {
        if (layout) *layout = CombinedLayout::Combined;
        return Fill(head, tail, line, record, localTime);
    }
    return reason;
}

}  // namespace

LineRejection ReadCombinedLine(std::string_view line, CAccessLogRecord& record, bool localTime,
                               CombinedLayout* layout) {
    const LineRejection reason = ParseLogLineWithReason(line, record, localTime);
    // Nearly every line the parser accepts has a client for its host, told
    // from a server's NAME:PORT by its last characters: no second look.
    if (reason == LineRejection::Accepted && !EndsWithPort(record.m_strHost)) {
        if (layout) *layout = CombinedLayout::Combined;
        return reason;
    }
    return SecondLook(line, record, localTime, layout, reason);
}

}  // namespace corvantis
