#pragma once
// The access-log line parser of the combined format: what every line it
// accepts means. Conversions read through ReadCombinedLine (and the other log
// formats), which gives its record wherever it accepts a line; it stays the
// oracle that tests compare them with.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/AccessLogRecord.h"

namespace corvantis {

// Why the parser refused a line; Accepted when it did not.
enum class LineRejection : std::uint8_t {
    Accepted,
    EmptyLine,
    NoClosingBracket,  // no "]" anywhere in the line
    TooFewFields,      // host, logname and user are not all there before it
    NoOpeningBracket,  // the fourth word does not start with "["
    NoTimeStamp,       // nothing between "[" and "]"
    LineTooLong,       // over SourceReader::kMaxLineLength: refused by the reader, never parsed
    FormatMismatch,    // a log format other than combined did not find its fields
    // Lines the parser read, which the run's filters leave out:
    UnreadableTime,    // a time range was asked for, and the line's time stamp names no time
    OutsideTimeRange,  // before --since or after --until
    Robot,             // --exclude-robots, and the agent is a robot's
};
inline constexpr std::size_t kLineRejectionCount = 11;

// True for the reasons of the run's filters, whose lines the format read.
constexpr bool IsFilterReason(LineRejection reason) {
    return reason == LineRejection::UnreadableTime || reason == LineRejection::OutsideTimeRange ||
           reason == LineRejection::Robot;
}

// The reason in words, as the summary and the rejects list show it.
std::string_view LineRejectionText(LineRejection reason);

// Fills `record` from one line (without its line end) and returns true, or
// rejects the line and returns false leaving `record` untouched. With
// `localTime` the time stamp is normalised to the computer's local time
// (NormalizeLogTime). The line is bytes: NUL bytes do not end it.
//
// What a caller may rely on:
// - Acceptance depends on the part before the first "]" alone: host, logname,
//   user, "[", date token and an optional zone token.
// - An accepted line sets every field of the record, so one record can be
//   reused for every line; texts are assigned into their existing storage.
// - A double quote after an odd number of backslashes does not end a quoted
//   field; the texts keep their backslashes. A field whose closing quote is
//   missing runs to the end of the line; one whose opening quote is missing
//   is empty.
// - Nothing is truncated. A status or size too large for its member reads 0.
bool ParseLogLine(std::string_view line, CAccessLogRecord& record, bool localTime);

// ParseLogLine that says why it refused the line.
LineRejection ParseLogLineWithReason(std::string_view line, CAccessLogRecord& record, bool localTime);

}  // namespace corvantis
