#pragma once
// How a run's line counts read in words, the same in the command line's
// summary and the window's note on skipped lines.

#include <cstddef>
#include <optional>
#include <string>

#include "convert/ConversionRun.h"

namespace corvantis {

// "3 skipped (2 no closing bracket, 1 empty line)"; reasons with no line are
// left out.
std::string SkippedText(const LineCounts& counts);
// "10 lines read, 7 converted, 3 skipped (...)"; a format other than
// combined is named: "10 lines read as vhost_combined, 7 converted, ...".
std::string LineCountsText(const LineCounts& counts);
// The named format (an index into kNamedLogFormats) that would have read the
// most of the skipped lines, the first of equals; none when none would.
std::optional<std::size_t> BestFittingFormat(const LineCounts& counts);

}  // namespace corvantis
