// Fuzzer bytes as an access log: converted and saved through every sink (the
// reference builder, the compact model in memory and with a budget so small
// that it spills), which must write the same bytes; libxml2 must accept the
// saved file and its totals must be the sums over its visitors. A source
// refused as corrupt compressed data must leave no output.
#include <libxml/parser.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "analysis/LogAnalysis.h"
#include "convert/CompactLog.h"
#include "convert/ConversionRun.h"
#include "convert/LogDocument.h"
#include "base/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvantis;
    // A memory file system where there is one: every save is flushed to the
    // disk, which on a disk folder would cost more than the run itself.
    static const std::string folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string source = folder + "/fuzz_convert." + std::to_string(::getpid()) + ".log";
    const std::string output = source + ".xml";
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::atomic<bool> localTime = size % 2 == 1;
    ConversionOptions options{{source}, output, &localTime, nullptr, 0, true};
    const auto readOutput = [&output] {
        std::ifstream in(output, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    CXmlCursor cursor;
    LogDocumentBuilder reference(cursor);
    CompactLogSink inMemory;
    CompactLogSink spilling({4096, "/tmp"});
    LogSink* const sinks[] = {&spilling, &inMemory, &reference};
    ConversionObserver quiet;
    ConversionSummary summary;
    std::string xml;
    for (LogSink* sink : sinks) {
        try {
            summary = ConvertLog(*sink, options, quiet);
        } catch (const Error&) {
            // Bad compressed data is refused; then nothing may have been written.
            if (::access(output.c_str(), F_OK) == 0) std::abort();
            ::unlink(source.c_str());
            return 0;
        }
        std::string written = readOutput();
        if (sink != sinks[0] && written != xml) std::abort();
        xml = std::move(written);
        ::unlink(output.c_str());
    }
    std::ofstream(output, std::ios::binary).write(xml.data(), static_cast<std::streamsize>(xml.size()));
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "out.xml", nullptr, XML_PARSE_NONET);
    if (doc == nullptr) std::abort();
    xmlFreeDoc(doc);

    CXmlCursor reader;
    AnalysisResult result = AnalyzeXmlLog(reader, output);
    std::int64_t visits = 0, pages = 0;
    for (const auto& row : result.rows) {
        visits += std::stoll(row.visits);
        pages += std::stoll(row.pages);
    }
    if (!result.hasRoot || visits != summary.totalVisits || pages != summary.totalPages ||
        result.totalVisitors != std::to_string(visits) || result.totalPages != std::to_string(pages) ||
        result.rows.size() != summary.visitors) {
        std::abort();
    }
    ::unlink(source.c_str());
    ::unlink(output.c_str());
    return 0;
}
