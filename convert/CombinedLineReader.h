#pragma once
// The reader of the combined layout that conversions use: the combined parser
// (ParseLogLine) gives every line it accepts exactly the record it always
// gave, and the lines of real servers that it refuses or misreads get a
// second look:
// - a user field that holds blanks, brackets or nothing at all ("- john doe [",
//   "- [admin] [", "-  ["): the time stamp is then the first "[" that opens a
//   well-formed "dd/Mon/yyyy:hh:mm:ss zone]" followed by ` "`, host and
//   logname are the first two words before it and the user is the rest;
// - a line of the vhost_combined layout ("NAME:PORT client logname user
//   [...", as some servers mix into a combined log): it is read as that
//   layout, the client its visitor, never as a host NAME:PORT whose user is
//   several words. The parser's own reading of such a line, when it has one,
//   yields only when the line's time stamp is well formed.

#include <cstdint>
#include <string_view>

#include "convert/AccessLogRecord.h"
#include "convert/LogLineParser.h"

namespace corvantis {

enum class CombinedLayout : std::uint8_t {
    Combined,     // host logname user [time] ...
    VirtualHost,  // NAME:PORT host logname user [time] ...: the server's name and port dropped
};

// As ParseLogLineWithReason: fills `record` and returns Accepted, or returns
// the parser's reason and leaves `record` untouched. `layout`, when given,
// receives the layout the line was read in. Pure: safe on several threads.
LineRejection ReadCombinedLine(std::string_view line, CAccessLogRecord& record, bool localTime,
                               CombinedLayout* layout = nullptr);

}  // namespace corvantis
