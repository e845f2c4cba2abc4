// The first line of the input as a format string (or a name), the rest as
// log lines: compiled, each line read with local time off and on, and the
// lines handed to detection. Each line is read from a buffer of exactly its
// size, so a read past its end is caught. The combined reader must give the
// parser's record wherever the parser reads a line in its own layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/CombinedLineReader.h"
#include "convert/LogFormat.h"
#include "convert/LogFormatDetection.h"

namespace {

bool SameRecord(const corvantis::CAccessLogRecord& a, const corvantis::CAccessLogRecord& b) {
    return a.m_strHost == b.m_strHost && a.m_strUser == b.m_strUser && a.m_strDate == b.m_strDate &&
           a.m_strCmd == b.m_strCmd && a.m_strRequest == b.m_strRequest && a.m_strHttpVer == b.m_strHttpVer &&
           a.m_nHttpCode == b.m_nHttpCode && a.m_nBytes == b.m_nBytes && a.m_strReferrer == b.m_strReferrer &&
           a.m_strAgent == b.m_strAgent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view formatText = input.substr(0, newline);
    const std::string_view rest = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    std::string problem;
    const auto format = LogFormat::Compile(std::string(formatText), &problem);
    if (!format && problem.empty()) __builtin_trap();  // a refusal always says why

    CAccessLogRecord asLogged, local, parsed, read;
    for (std::string_view lines = rest; !lines.empty();) {
        const auto end = lines.find('\n');
        const std::vector<char> line(lines.begin(), end == std::string_view::npos ? lines.end() : lines.begin() + end);
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        const std::string_view text(line.data(), line.size());
        if (format) {
            const bool accepted = format->Read(text, asLogged, false) == LineRejection::Accepted;
            // Acceptance never depends on the time-stamp option.
            if ((format->Read(text, local, true) == LineRejection::Accepted) != accepted) __builtin_trap();
        }
        CombinedLayout layout = CombinedLayout::VirtualHost;
        const bool byParser = ParseLogLine(text, parsed, false);
        const bool byReader = ReadCombinedLine(text, read, false, &layout) == LineRejection::Accepted;
        if (byParser && !byReader) __builtin_trap();
        if (byParser && layout == CombinedLayout::Combined && !SameRecord(parsed, read)) __builtin_trap();
    }
    static const std::vector<LogFormat> named = CompileNamedLogFormats();
    DetectLogFormat(rest, size % 2 == 0, named);
    return 0;
}
