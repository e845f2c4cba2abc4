#pragma once
// The access-log line parser (Apache combined format and its relatives).

#include <string_view>

#include "convert/AccessLogRecord.h"

namespace corvantis {

// Fills `record` from one line (without its line end) and returns true, or
// rejects the line and returns false leaving `record` untouched. With
// `localTime` the time stamp is normalised to the computer's local time
// (NormalizeLogTime). The line is bytes: NUL bytes do not end it.
bool ParseLogLine(std::string_view line, CAccessLogRecord& record, bool localTime);

}  // namespace corvantis
