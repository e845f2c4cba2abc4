#pragma once
// How a run's line counts read in words, the same in the command line's
// summary and the window's note on skipped lines.

#include <string>

#include "convert/ConversionRun.h"

namespace corvantis {

// "3 skipped (2 no closing bracket, 1 empty line)"; reasons with no line are
// left out.
std::string SkippedText(const LineCounts& counts);
// "10 lines read, 7 converted, 3 skipped (...)"
std::string LineCountsText(const LineCounts& counts);

}  // namespace corvantis
