#pragma once
// Which named log format a source is written in, told from its first lines.

#include <cstddef>
#include <string_view>
#include <vector>

#include "convert/LogFormat.h"

namespace corvantis {

// How much of a source detection looks at: its first whole lines, up to
// this many of them and this many bytes.
inline constexpr std::size_t kDetectionLines = 1000;
inline constexpr std::size_t kDetectionBytes = std::size_t{1} << 20;

// The named formats compiled, in the order of kNamedLogFormats.
std::vector<LogFormat> CompileNamedLogFormats();

struct DetectedLogFormat {
    std::size_t index = kCombinedLogFormat;  // into kNamedLogFormats
    std::size_t lines = 0;                   // lines looked at
    std::size_t read = 0;                    // of them, read by that format
};

// The named format that reads the most of the whole lines of `sample` (lines
// ended by "\n", a CR before it dropped; a last line without one is left
// out unless `complete`, the sample then being all of the source). combined
// wins every tie, so a combined log is read as it always was; combined counts
// only the lines it reads in its own layout, so that a vhost_combined log,
// which it would read too, is named for what it is.
DetectedLogFormat DetectLogFormat(std::string_view sample, bool complete, const std::vector<LogFormat>& named);

}  // namespace corvantis
