/*
 * Turns a combined-format access-log line into a record, or names why it refused the line. Only
 * the head before the first "]" decides acceptance. ParseLogLineWithReason checks the head in the
 * order of the LineRejection values, then AssignHead and AssignCombinedTail fill every field of
 * the record. ParseLogLine reduces that reason to a yes or no.
 */
#include "convert/LogLineParser.h"

#include <cstring>

#include "convert/LogLineFields.h"
#include "convert/TextScan.h"

namespace corvantis {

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
        "does not fit the log format",
        "time stamp not readable",
        "outside the time range",
        "robot",
    };
    const auto index = static_cast<std::size_t>(reason);
    // A value cast from outside the enum gets the fallback text instead of reading past the table.
    return index < kLineRejectionCount ? kTexts[index] : std::string_view("unknown reason");
}

bool ParseLogLine(std::string_view line, CAccessLogRecord& record, bool localTime) {
    return ParseLogLineWithReason(line, record, localTime) == LineRejection::Accepted;
}

LineRejection ParseLogLineWithReason(std::string_view line, CAccessLogRecord& record, bool localTime) {
    if (line.empty()) return LineRejection::EmptyLine;
    const char* const lineEnd = line.data() + line.size();
    // Only the first "]" counts, so a "]" in a later quoted field, such as the agent, does not
    // move the end of the head.
    const auto* bracket = static_cast<const char*>(std::memchr(line.data(), ']', line.size()));
    if (bracket == nullptr) return LineRejection::NoClosingBracket;

    // The head, everything before the first "]", read as "%s %s %s [%s %s]":
    // host, logname, user, date token, zone token. Only the zone may be missing.
    scan::TextScanner scanner(std::string_view(line.data(), static_cast<std::size_t>(bracket - line.data())));
    logline::LineHead head;
    std::string_view logname;
    if (!scanner.Word(head.host) || !scanner.Word(logname) || !scanner.Word(head.user)) {
        return LineRejection::TooFewFields;
    }
    scanner.SkipWhite();
    if (!scanner.Literal('[')) return LineRejection::NoOpeningBracket;
    if (!scanner.Word(head.dateToken)) return LineRejection::NoTimeStamp;
    // The zone word is optional, so "[10/Oct/2000:13:55:36]" is still accepted without a zone.
    scanner.Word(head.zoneToken);

    logline::AssignHead(head, record, localTime);
    // The tail starts just after the "]", so the request's opening quote is the first field quote
    // found.
    logline::AssignCombinedTail(bracket + 1, lineEnd, record);
    return LineRejection::Accepted;
}

}  // namespace corvantis
