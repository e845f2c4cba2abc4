// Cost of the cursor operations the conversion repeats millions of times, and
// the memory of a large log: 1 M lines over 100 000 hosts, built through the
// cursor the way the conversion builds it, and saved. The resident-memory
// growth is reported against the bytes written.
//
//   build/bench/bench_xml_cursor --benchmark_filter=BuildAndSave

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "xml/XmlCursor.h"
#include "xml/XmlLogFormat.h"
#include "xml/XmlText.h"

namespace {

using namespace corvantis;
namespace fs = std::filesystem;

// Reads the second field of /proc/self/statm, the resident page count, and multiplies it by the
// page size. Unlike a peak, this figure can fall. If the read fails, both fields stay 0.
std::int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// AddVisit indexes this array with line % 5, so it must keep five entries.
const char* const kRequests[] = {"/", "/css/site.css", "/img/logo.png", "/blog/2026/03/some-article.html?ref=feed",
                                 "/robots.txt"};
// AddVisit indexes this array with line % 3; entry 1 is also the input of the ascii ToXmlText
// case.
const char* const kAgents[] = {
    "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0",
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/122.0 Safari/537.36",
    "Googlebot/2.1 (+http://www.google.com/bot.html)",
};

// Standing inside dataroot: a new visitor for `host`, left standing inside
// its `visits` element, ready for the first visit.
void AddVisitorWithVisit(CXmlCursor& cursor, const std::string& host) {
    // Attributes are set while the cursor stands on the new visitor, before entering it to add the
    // visits child. The counters start at one visit, one page and 2326 bytes, the same amount each
    // later line adds.
    cursor.AddElement(xmllog::visitor);
    const XmlElement visitor = cursor.GetCurrentElement();
    cursor.SetAttributeText(visitor, xmllog::host, host);
    cursor.SetAttributeInt(visitor, xmllog::visits, 1);
    cursor.SetAttributeInt(visitor, xmllog::pages, 1);
    cursor.SetAttributeInt(visitor, xmllog::bytes, 2326);
    cursor.EnterElement();
    cursor.AddElement(xmllog::visits);
    cursor.EnterElement();
}

void AddVisit(CXmlCursor& cursor, std::uint64_t line) {
    cursor.AddElement(xmllog::visit);
    cursor.SetAttributeText(cursor.GetCurrentElement(), xmllog::date, "14/Mar/2026:09:12:01 +0100");
    cursor.EnterElement();
    cursor.AddElement(xmllog::cmd, "GET");
    cursor.AddElement(xmllog::request, kRequests[line % 5]);
    cursor.AddElement(xmllog::httpver, "HTTP/1.1");
    cursor.AddElement(xmllog::httpcode, line % 7 == 0 ? "404" : "200");
    cursor.AddElement(xmllog::referrer, line % 2 == 0 ? "" : "https://www.example.org/");
    cursor.AddElement(xmllog::agent, kAgents[line % 3]);
    cursor.LeaveElement();
}

void BM_BuildAndSave(benchmark::State& state) {
    const auto lines = static_cast<std::uint64_t>(state.range(0));
    const auto linesPerVisit = static_cast<std::uint64_t>(state.range(1));
    // There is one host slot per ten lines. visitors caches each host's element, so later lines
    // move to it directly instead of searching.
    const std::uint64_t hosts = lines / 10;
    const fs::path out = fs::temp_directory_path() / ("bench_xml_cursor_" + std::to_string(::getpid()) + ".xml");
    for (auto _ : state) {
        const std::int64_t before = ResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        CXmlCursor cursor;
        const XmlElement root = xmllog::BeginLogDocument(cursor, "03/14/2026 09:30:00");
        std::vector<XmlElement> visitors(hosts);
        std::uint64_t previousHost = hosts;
        std::int64_t visitCount = 0;
        for (std::uint64_t line = 0; line < lines; ++line) {
            // Runs of linesPerVisit lines from one host, hosts spread evenly.
            const std::uint64_t host = (line / linesPerVisit * 2654435761u) % hosts;
            const bool newVisit = host != previousHost;
            previousHost = host;
            visitCount += newVisit ? 1 : 0;
            // On a host's first line, this builds the visitor under root with its first visit and
            // an empty whois sibling, then ends standing on the visitor and stores it. It skips
            // the counter updates, because the visitor was created with those starting values.
            if (!visitors[host]) {
                cursor.MoveToElement(root);
                cursor.EnterElement();
                AddVisitorWithVisit(cursor,
                                    "198.51." + std::to_string(host / 256 % 256) + "." + std::to_string(host % 256));
                AddVisit(cursor, line);
                cursor.LeaveElement();
                cursor.AddElement(xmllog::whois);
                cursor.LeaveElement();
                visitors[host] = cursor.GetCurrentElement();
                continue;
            }
            // For a known host, the counters are updated on the cached visitor. A new visit also
            // raises visits and appends a visit inside the visitor's visits child.
            cursor.MoveToElement(visitors[host]);
            if (newVisit) xmllog::AddToCounter(cursor, xmllog::visits, 1);
            xmllog::AddToCounter(cursor, xmllog::pages, 1);
            xmllog::AddToCounter(cursor, xmllog::bytes, 2326);
            if (newVisit) {
                cursor.EnterElement();
                cursor.FindElement(xmllog::visits);
                cursor.EnterElement();
                AddVisit(cursor, line);
            }
        }
        // Totals are written once after all lines: the visit count, the line count and twice the
        // line count.
        xmllog::WriteTotals(cursor, root, visitCount, static_cast<std::int64_t>(lines),
                            2 * static_cast<std::int64_t>(lines));
        const auto built = std::chrono::steady_clock::now();
        // Growth is measured before saving, so it covers the built document but not what saving
        // allocates.
        const std::int64_t grown = ResidentBytes() - before;
        cursor.SaveToFile(out.string());
        const auto saved = std::chrono::steady_clock::now();
        const auto written = static_cast<double>(fs::file_size(out));
        state.counters["visits"] = static_cast<double>(visitCount);
        state.counters["build_ms"] = std::chrono::duration<double, std::milli>(built - start).count();
        state.counters["save_ms"] = std::chrono::duration<double, std::milli>(saved - built).count();
        state.counters["written_MB"] = written / 1e6;
        state.counters["rss_growth_MB"] = static_cast<double>(grown) / 1e6;
        // Compares the memory held by the built document with the size of its saved text.
        state.counters["rss_per_byte_written"] = static_cast<double>(grown) / written;
    }
    // The file name carries the process id, and the file is removed once after all iterations.
    fs::remove(out);
}
// First, so that the resident-memory figures start from a fresh heap. Each
// line a new visit (the worst case), then visits of five lines.
BENCHMARK(BM_BuildAndSave)
    ->Args({1'000'000, 1})
    ->Args({1'000'000, 5})
    ->ArgNames({"lines", "per_visit"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Converts the same text into a reused scratch buffer on every iteration; bytes processed count
// the input size.
void BM_ToXmlText(benchmark::State& state, std::string text) {
    std::string scratch;
    for (auto _ : state) benchmark::DoNotOptimize(ToXmlText(text, scratch));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_ToXmlText, ascii_agent, std::string(kAgents[1]));
// Input containing multi-byte UTF-8 sequences.
BENCHMARK_CAPTURE(BM_ToXmlText, utf8_text,
                  std::string("Gr\xc3\xbc\xc3\x9f"
                              "e aus K\xc3\xb6ln \xe2\x82\xac 42 caf\xc3\xa9"));
// Input with single bytes above 0x7f that don't form UTF-8 sequences.
BENCHMARK_CAPTURE(BM_ToXmlText, latin1_text,
                  std::string("Gr\xfc\xdf"
                              "e aus K\xf6ln \x80 42 caf\xe9 and more plain text"));

void BM_AddVisit(benchmark::State& state) {
    CXmlCursor cursor;
    std::uint64_t line = 0;
    for (auto _ : state) {
        if (line % 100'000 == 0) {  // bounds the memory; the reset is part of the cost
            // Every 100 000 visits, including at the first iteration when the cursor is still
            // empty, the document is replaced by one visits element for the cursor to stand
            // inside.
            cursor.SetDocumentText({});
            cursor.AddElement(xmllog::visits);
            cursor.EnterElement();
        }
        AddVisit(cursor, line++);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_AddVisit);

// Times a single in-place counter update: each iteration adds 1536 to the bytes attribute of the
// one visitor the cursor stands on, so the value keeps growing.
void BM_CounterUpdate(benchmark::State& state) {
    CXmlCursor cursor;
    cursor.AddElement(xmllog::visitor);
    cursor.SetAttributeText(cursor.GetCurrentElement(), xmllog::host, "198.51.100.23");
    cursor.SetAttributeInt(cursor.GetCurrentElement(), xmllog::visits, 1);
    cursor.SetAttributeInt(cursor.GetCurrentElement(), xmllog::pages, 1);
    cursor.SetAttributeInt(cursor.GetCurrentElement(), xmllog::bytes, 0);
    for (auto _ : state) benchmark::DoNotOptimize(xmllog::AddToCounter(cursor, xmllog::bytes, 1536));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_CounterUpdate);

}  // namespace

// Supplies main, which runs the benchmarks registered in this file.
BENCHMARK_MAIN();
