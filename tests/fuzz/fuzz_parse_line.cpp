// Any bytes as one log line, read with local time off and on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/LogLineParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    corvantis::CAccessLogRecord asLogged, local;
    const bool accepted = corvantis::ParseLogLine(line, asLogged, false);
    // Acceptance depends on the head alone, never on the time-stamp option.
    if (corvantis::ParseLogLine(line, local, true) != accepted) __builtin_trap();
    return 0;
}
