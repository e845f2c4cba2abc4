#pragma once
// The production sink: the XML log held as a compact model and written in
// one pass by the streaming writer, with the same bytes as the reference
// builder.
//
// The model: the host index gives each host its visitor number; a visitor is
// a small record of integer counters; a visit is a fixed record whose texts
// (already in document form) sit in large append-only chunks. When the visits
// held would pass the memory budget, they are written to disk as one run
// sorted by (visitor, order) and the chunks are reused; writing the document
// then merges the runs visitor by visitor. The hosts and the visitors'
// counters stay in memory whatever the budget: about 100 bytes per host.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/HostIndex.h"
#include "convert/LogSink.h"
#include "convert/MemoryPlan.h"
#include "convert/TextArena.h"

namespace corvantis {

class SpillFile;

struct CompactLogOptions {
    // Bytes the model may hold before it spills visits to disk; 0 means no
    // limit (nothing is ever spilled).
    std::uint64_t memoryBudget = 0;
    // Where the spill file goes.
    std::string spillFolder = ".";
};

class CompactLogSink final : public LogSink {
public:
    explicit CompactLogSink(CompactLogOptions options = {});
    ~CompactLogSink() override;
    CompactLogSink(const CompactLogSink&) = delete;
    CompactLogSink& operator=(const CompactLogSink&) = delete;

    void Begin(std::string_view createdText) override;
    void Merge(const CAccessLogRecord& record) override;
    LogTotals Finish() override;
    bool Write(SafeFileWriter& out, const std::atomic<bool>* cancel) override;

    // Runs written to disk so far.
    std::size_t SpilledRuns() const { return m_runs.size(); }
    // How the budget is shared out.
    const MemoryPlan& Plan() const { return m_plan; }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Visitor {
        std::int64_t visits = 1;
        std::int64_t pages = 1;
        std::int64_t bytes = 0;
    };
    struct VisitRecord {
        std::uint64_t ref;      // the encoded texts in m_visitTexts
        std::uint32_t size;     // their length
        std::uint32_t visitor;  // its number
    };
    static_assert(sizeof(VisitRecord) == MemoryPlan::kVisitRecordSize);
    struct Run {
        std::uint64_t begin;
        std::uint64_t end;
    };
    class VisitRecords;

    void AddVisit(std::uint32_t visitor, const CAccessLogRecord& record);
    std::vector<std::uint32_t> VisitsByVisitor() const;
    std::size_t VisitMemory() const;
    std::size_t VisitLimit() const;
    void Spill();

    CompactLogOptions m_options;
    MemoryPlan m_plan;
    std::string m_created;
    HostIndex m_index;
    std::vector<Visitor> m_visitors;  // by visitor number
    std::unique_ptr<VisitRecords> m_records;
    TextArena m_visitTexts;
    std::unique_ptr<SpillFile> m_spill;
    std::vector<Run> m_runs;
    std::uint32_t m_previous = kNone;  // visitor of the last merged line
    std::string m_hostScratch;
    std::string m_textScratch;
    std::string m_encoded;
    LogTotals m_totals;
};

}  // namespace corvantis
