// The line parser alone over a generated in-memory log, with the time-stamp
// option off and on. Bytes per second count the log's text, line ends included.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/LogGenerator.h"
#include "convert/LogLineParser.h"

namespace {

struct GeneratedLog {
    std::string text;
    std::vector<std::string_view> lines;
};

const GeneratedLog& Log() {
    static const GeneratedLog log = [] {
        GeneratedLog generated;
        generated.text = corvantis::GenerateLog(200000, 5000, 42);
        std::string_view rest = generated.text;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            generated.lines.push_back(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        return generated;
    }();
    return log;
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

}  // namespace
