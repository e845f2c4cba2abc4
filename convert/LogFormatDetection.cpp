/*
 * Picks the named format a log most likely uses. It reads up to kDetectionLines lines of a sample
 * with each compiled named format and counts the lines each accepts. For combined, only lines that
 * ReadCombinedLine reports as the plain combined layout are counted, so lines it accepts as
 * vhost_combined do not raise combined's count. The format with the most accepted lines wins, and
 * ties go to the earlier format, so combined wins them.
 */
#include "convert/LogFormatDetection.h"

#include "convert/CombinedLineReader.h"

namespace corvantis {

std::vector<LogFormat> CompileNamedLogFormats() {
    std::vector<LogFormat> formats;
    formats.reserve(kNamedLogFormatCount);
    for (std::size_t i = 0; i < kNamedLogFormatCount; ++i) formats.push_back(LogFormat::Named(i));
    return formats;
}

DetectedLogFormat DetectLogFormat(std::string_view sample, bool complete, const std::vector<LogFormat>& named) {
    std::vector<std::size_t> read(named.size(), 0);
    DetectedLogFormat detected;
    CAccessLogRecord scratch;
    while (!sample.empty() && detected.lines < kDetectionLines) {
        const auto newline = sample.find('\n');
        // When the sample is not `complete`, a last line without a newline may be cut off, so it
        // is left unread.
        if (newline == std::string_view::npos && !complete) break;
        std::string_view line = sample.substr(0, newline);
        sample.remove_prefix(newline == std::string_view::npos ? sample.size() : newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++detected.lines;
        for (std::size_t i = 0; i < named.size(); ++i) {
            if (named[i].IsCombined()) {
                CombinedLayout layout = CombinedLayout::Combined;
                // Local time is off because only acceptance matters. `scratch` is reused for every
                // read.
                const bool accepted = ReadCombinedLine(line, scratch, false, &layout) == LineRejection::Accepted;
                if (accepted && layout == CombinedLayout::Combined) ++read[i];
            } else if (named[i].Read(line, scratch, false) == LineRejection::Accepted) {
                ++read[i];
            }
        }
    }
    for (std::size_t i = 0; i < named.size(); ++i) {
        // The first of equals wins; combined is first.
        if (read[i] > read[detected.index]) detected.index = i;
    }
    // With no formats there is nothing to index, so the count is 0.
    detected.read = read.empty() ? 0 : read[detected.index];
    return detected;
}

}  // namespace corvantis
