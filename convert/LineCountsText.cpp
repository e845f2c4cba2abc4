#include "convert/LineCountsText.h"

namespace corvantis {

std::string SkippedText(const LineCounts& counts) {
    std::string text = std::to_string(counts.linesSkipped) + " skipped";
    std::string reasons;
    for (std::size_t i = 0; i < kLineRejectionCount; ++i) {
        if (counts.skippedBy[i] == 0) continue;
        reasons += (reasons.empty() ? "" : ", ") + std::to_string(counts.skippedBy[i]) + " " +
                   std::string(LineRejectionText(static_cast<LineRejection>(i)));
    }
    return reasons.empty() ? text : text + " (" + reasons + ")";
}

std::string LineCountsText(const LineCounts& counts) {
    return std::to_string(counts.linesRead) + " lines read, " + std::to_string(counts.linesMerged) + " converted, " +
           SkippedText(counts);
}

}  // namespace corvantis
