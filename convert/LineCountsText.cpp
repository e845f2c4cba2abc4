/*
 * Turns LineCounts into the sentences shown to the user, and picks the named format that would
 * have read the most skipped lines.
 */
#include "convert/LineCountsText.h"

namespace corvantis {

std::string SkippedText(const LineCounts& counts) {
    std::string text = std::to_string(counts.linesSkipped) + " skipped";
    std::string reasons;
    // Reasons appear in LineRejection order and zero counts are left out, so with nothing skipped
    // the text is just "0 skipped".
    for (std::size_t i = 0; i < kLineRejectionCount; ++i) {
        if (counts.skippedBy[i] == 0) continue;
        reasons += (reasons.empty() ? "" : ", ") + std::to_string(counts.skippedBy[i]) + " " +
                   std::string(LineRejectionText(static_cast<LineRejection>(i)));
    }
    return reasons.empty() ? text : text + " (" + reasons + ")";
}

std::string LineCountsText(const LineCounts& counts) {
    std::string read = std::to_string(counts.linesRead) + " lines read";
    if (!counts.format.empty() && counts.format != kNamedLogFormats[kCombinedLogFormat].name) {
        read += " as " + counts.format;
    }
    return read + ", " + std::to_string(counts.linesMerged) + " converted, " + SkippedText(counts);
}

std::optional<std::size_t> BestFittingFormat(const LineCounts& counts) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < kNamedLogFormatCount; ++i) {
        // Strict greater-than keeps the first of equal counts; a zero count is never chosen, so
        // all zeros give none.
        if (counts.skippedFitting[i] > 0 && (!best || counts.skippedFitting[i] > counts.skippedFitting[*best])) {
            best = i;
        }
    }
    return best;
}

}  // namespace corvantis
