// The line parser alone over a generated in-memory log, with the time-stamp
// option off and on; then the readers of the log formats over the same lines:
// the combined reader conversions use by default (the parser plus its second
// look), the combined format string compiled, nginx's combined log_format,
// and vhost_combined over the same requests in that layout. Bytes per second
// count the log's text, line ends included.
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/LogGenerator.h"
#include "convert/LogFormat.h"
#include "convert/LogLineParser.h"

namespace {

struct GeneratedLog {
    std::string text;
    std::vector<std::string_view> lines;
};

GeneratedLog Generate(corvantis::LogShape shape) {
    GeneratedLog generated;
    generated.text = corvantis::GenerateLog(200000, 5000, 42, shape);
    std::string_view rest = generated.text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        generated.lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return generated;
}

const GeneratedLog& Log(corvantis::LogShape shape = corvantis::LogShape::Combined) {
    static const GeneratedLog combined = Generate(corvantis::LogShape::Combined);
    static const GeneratedLog vhost = Generate(corvantis::LogShape::VhostCombined);
    return shape == corvantis::LogShape::VhostCombined ? vhost : combined;
}

void BM_ParseLogLine(benchmark::State& state) {
    const bool localTime = state.range(0) != 0;
    const GeneratedLog& log = Log();
    corvantis::CAccessLogRecord record;
    std::size_t accepted = 0;
    for (auto _ : state) {
        for (const std::string_view line : log.lines) {
            accepted += corvantis::ParseLogLine(line, record, localTime) ? 1u : 0u;
        }
        benchmark::DoNotOptimize(accepted);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.text.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(log.lines.size()));
    state.counters["avg_line_bytes"] = static_cast<double>(log.text.size()) / static_cast<double>(log.lines.size());
}
BENCHMARK(BM_ParseLogLine)->ArgName("localTime")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One row per reader: its format and the log it reads.
struct FormatCase {
    const char* format;
    corvantis::LogShape shape;
};
constexpr FormatCase kFormatCases[] = {
    {"combined", corvantis::LogShape::Combined},
    {R"(%h %l %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i")", corvantis::LogShape::Combined},
    {R"($remote_addr - $remote_user [$time_local] "$request" $status $body_bytes_sent "$http_referer" )"
     R"("$http_user_agent")",
     corvantis::LogShape::Combined},
    {"vhost_combined", corvantis::LogShape::VhostCombined},
};

void BM_ReadLogFormat(benchmark::State& state) {
    const FormatCase& c = kFormatCases[state.range(0)];
    const auto format = corvantis::LogFormat::Compile(c.format);
    const GeneratedLog& log = Log(c.shape);
    corvantis::CAccessLogRecord record;
    std::size_t accepted = 0;
    for (auto _ : state) {
        for (const std::string_view line : log.lines) {
            accepted += format->Read(line, record, false) == corvantis::LineRejection::Accepted ? 1u : 0u;
        }
        benchmark::DoNotOptimize(accepted);
        benchmark::ClobberMemory();
    }
    if (accepted != static_cast<std::size_t>(state.iterations()) * log.lines.size()) {
        state.SkipWithError("a line was refused");
    }
    state.SetLabel(format->Name().substr(0, 40));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.text.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(log.lines.size()));
}
BENCHMARK(BM_ReadLogFormat)->DenseRange(0, std::size(kFormatCases) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
