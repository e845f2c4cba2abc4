#include "convert/CompactLog.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>

#include "base/Error.h"
#include "base/IoError.h"
#include "base/SafeSave.h"
#include "convert/SpillFile.h"
#include "xml/XmlLogFormat.h"
#include "xml/XmlLogWriter.h"
#include "xml/XmlText.h"

namespace corvantis {
namespace {

void AppendVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

std::uint64_t ReadVarint(const char*& p) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) return value;
    }
}

// A visit's texts and status as the model holds them: the status (zigzag),
// then date, cmd, request, httpver, referrer and agent, each its length and
// bytes, in document form.
void EncodeVisit(const CAccessLogRecord& record, std::string& scratch, std::string& out) {
    out.clear();
    const auto code = static_cast<std::int64_t>(record.m_nHttpCode);
    AppendVarint(out, (static_cast<std::uint64_t>(code) << 1) ^ static_cast<std::uint64_t>(code >> 63));
    for (const std::string* text : {&record.m_strDate, &record.m_strCmd, &record.m_strRequest, &record.m_strHttpVer,
                                    &record.m_strReferrer, &record.m_strAgent}) {
        const std::string_view stored = ToXmlText(*text, scratch);
        AppendVarint(out, stored.size());
        out.append(stored);
    }
}

VisitTexts DecodeVisit(const char* p) {
    VisitTexts visit;
    const std::uint64_t code = ReadVarint(p);
    visit.httpcode =
        static_cast<std::int32_t>(static_cast<std::int64_t>(code >> 1) ^ -static_cast<std::int64_t>(code & 1));
    const auto text = [&p] {
        const auto size = static_cast<std::size_t>(ReadVarint(p));
        const std::string_view bytes(p, size);
        p += size;
        return bytes;
    };
    visit.date = text();
    visit.cmd = text();
    visit.request = text();
    visit.httpver = text();
    visit.referrer = text();
    visit.agent = text();
    return visit;
}

// One run of the spill file read front to back: records of (visitor number,
// encoded visit), visitor numbers ascending.
class RunReader {
public:
    RunReader(const SpillFile& file, std::uint64_t begin, std::uint64_t end, std::size_t bufferSize)
        : m_file(&file), m_offset(begin), m_end(end), m_buffer(bufferSize) {
        Parse();
    }
    bool AtEnd() const { return m_atEnd; }
    std::uint32_t Visitor() const { return m_visitor; }
    const char* Visit() const { return m_buffer.data() + m_pos + m_header; }
    void Next() {
        m_pos += m_header + m_size;
        Parse();
    }

private:
    // Makes `need` bytes from the current position available in the buffer.
    void Fill(std::size_t need) {
        if (m_filled - m_pos >= need) return;
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_filled - m_pos);
        m_filled -= m_pos;
        m_pos = 0;
        if (need > m_buffer.size()) m_buffer.resize(need);
        while (m_filled < need) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size() - m_filled, m_end - m_offset));
            const std::size_t got = want == 0 ? 0 : m_file->ReadAt(m_offset, m_buffer.data() + m_filled, want);
            if (got == 0) throw IoError("Cannot read temporary data in " + m_file->Folder(), "the file ended early");
            m_filled += got;
            m_offset += got;
        }
    }
    void Parse() {
        const std::uint64_t left = (m_filled - m_pos) + (m_end - m_offset);
        if (left == 0) {
            m_atEnd = true;
            return;
        }
        Fill(static_cast<std::size_t>(std::min<std::uint64_t>(left, 20)));
        const char* start = m_buffer.data() + m_pos;
        const char* p = start;
        m_visitor = static_cast<std::uint32_t>(ReadVarint(p));
        m_size = static_cast<std::size_t>(ReadVarint(p));
        m_header = static_cast<std::size_t>(p - start);
        Fill(m_header + m_size);
    }

    const SpillFile* m_file;
    std::uint64_t m_offset;  // next byte of the file to read
    std::uint64_t m_end;
    std::vector<char> m_buffer;
    std::size_t m_filled = 0;  // valid bytes in the buffer
    std::size_t m_pos = 0;     // the current record's first byte
    std::size_t m_header = 0;
    std::size_t m_size = 0;
    std::uint32_t m_visitor = 0;
    bool m_atEnd = false;
};

}  // namespace

// The visits held in memory: fixed records in blocks, so that growing never
// copies what is there and never holds twice the memory for a moment.
class CompactLogSink::VisitRecords {
public:
    explicit VisitRecords(std::size_t blockSize) : m_blockSize(blockSize) {}
    std::uint32_t Size() const { return m_size; }
    VisitRecord& operator[](std::uint32_t i) { return m_blocks[i / m_blockSize][i % m_blockSize]; }
    void Push(const VisitRecord& record) {
        if (m_size / m_blockSize == m_blocks.size()) {
            m_blocks.push_back(std::make_unique_for_overwrite<VisitRecord[]>(m_blockSize));
        }
        (*this)[m_size++] = record;
    }
    void Clear() { m_size = 0; }  // keeps the blocks for reuse
    void Release() {
        m_blocks.clear();
        m_size = 0;
    }

private:
    std::size_t m_blockSize;
    std::vector<std::unique_ptr<VisitRecord[]>> m_blocks;
    std::uint32_t m_size = 0;
};

CompactLogSink::CompactLogSink(CompactLogOptions options)
    : m_options(std::move(options)),
      m_plan(MemoryPlan::ForBudget(m_options.memoryBudget)),
      m_records(std::make_unique<VisitRecords>(m_plan.recordsPerBlock)),
      m_visitTexts(m_plan.textChunk) {}

CompactLogSink::~CompactLogSink() = default;

void CompactLogSink::Begin(std::string_view createdText) {
    m_created.assign(createdText);
    m_index.Clear();
    m_visitors.clear();
    m_records->Release();
    m_visitTexts.Release();
    m_spill.reset();
    m_runs.clear();
    m_previous = kNone;
    m_totals = {};
}

void CompactLogSink::Merge(const CAccessLogRecord& record) {
    const std::string_view host = ToXmlText(record.m_strHost, m_hostScratch);
    const std::int64_t bytes = record.m_nBytes;
    m_totals.pages = xmllog::AddCapped(m_totals.pages, 1);
    m_totals.kilobytes = xmllog::AddCapped(m_totals.kilobytes, xmllog::KilobytesOf(bytes));
    // Consecutive lines of one host continue its visit: no lookup.
    if (m_previous != kNone && m_index.Host(m_previous) == host) {
        Visitor& visitor = m_visitors[m_previous];
        visitor.pages = xmllog::AddCapped(visitor.pages, 1);
        visitor.bytes = xmllog::AddCapped(visitor.bytes, bytes);
        return;
    }
    const auto [number, added] = m_index.FindOrAdd(host);
    if (added) {
        Visitor visitor;
        visitor.bytes = bytes;
        m_visitors.push_back(visitor);
    } else {
        Visitor& visitor = m_visitors[number];
        visitor.visits = xmllog::AddCapped(visitor.visits, 1);
        visitor.pages = xmllog::AddCapped(visitor.pages, 1);
        visitor.bytes = xmllog::AddCapped(visitor.bytes, bytes);
    }
    m_totals.visits = xmllog::AddCapped(m_totals.visits, 1);
    m_previous = number;
    AddVisit(number, record);
}

void CompactLogSink::AddVisit(std::uint32_t number, const CAccessLogRecord& record) {
    EncodeVisit(record, m_textScratch, m_encoded);
    std::uint64_t ref = 0;
    std::memcpy(m_visitTexts.Allocate(m_encoded.size(), ref), m_encoded.data(), m_encoded.size());
    m_records->Push({ref, static_cast<std::uint32_t>(m_encoded.size()), number});
    if (VisitMemory() > VisitLimit() || m_records->Size() == kNone - 1) Spill();
}

std::size_t CompactLogSink::VisitMemory() const {
    // Each visit also takes its place in the order the write or spill sorts.
    return m_visitTexts.Used() + std::size_t{m_records->Size()} * (sizeof(VisitRecord) + sizeof(std::uint32_t));
}

// The visits held in memory by (visitor, log order): a counting sort when
// they are many for the hosts, a sort of the few otherwise (a small spill
// among many hosts must not cost a pass over every host).
std::vector<std::uint32_t> CompactLogSink::VisitsByVisitor() const {
    VisitRecords& records = *m_records;
    const std::uint32_t count = records.Size();
    std::vector<std::uint32_t> order(count);
    if (std::size_t{count} * 4 < m_visitors.size()) {
        std::vector<std::uint64_t> keys(count);
        for (std::uint32_t i = 0; i < count; ++i) keys[i] = (std::uint64_t{records[i].visitor} << 32) | i;
        std::sort(keys.begin(), keys.end());
        for (std::uint32_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(keys[i]);
        return order;
    }
    std::vector<std::uint32_t> start(m_visitors.size() + 1, 0);
    for (std::uint32_t i = 0; i < count; ++i) ++start[records[i].visitor + 1];
    for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
    for (std::uint32_t i = 0; i < count; ++i) order[start[records[i].visitor]++] = i;
    return order;
}

// What is left of the budget for visits once the hosts, which stay, are
// paid for.
std::size_t CompactLogSink::VisitLimit() const {
    return m_plan.VisitLimit(m_index.MemoryUsed() + m_visitors.capacity() * sizeof(Visitor));
}

void CompactLogSink::Spill() {
    if (!m_spill) m_spill = std::make_unique<SpillFile>(m_options.spillFolder, m_plan.spillBuffer);
    const std::uint64_t begin = m_runs.empty() ? 0 : m_runs.back().end;
    const std::vector<std::uint32_t> order = VisitsByVisitor();
    std::string header;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k + 8 < order.size()) __builtin_prefetch(m_visitTexts.At((*m_records)[order[k + 8]].ref));
        const VisitRecord& record = (*m_records)[order[k]];
        header.clear();
        AppendVarint(header, record.visitor);
        AppendVarint(header, record.size);
        m_spill->Append(header);
        m_spill->Append({m_visitTexts.At(record.ref), record.size});
    }
    m_runs.push_back({begin, m_spill->Flush()});
    m_records->Clear();
    m_visitTexts.Reset();
}

LogTotals CompactLogSink::Finish() {
    m_totals.visitors = m_index.Size();
    return m_totals;
}

bool CompactLogSink::Write(SafeFileWriter& out, const std::atomic<bool>* cancel) {
    XmlLogWriter writer(out, cancel);
    writer.BeginDocument(m_created, m_totals.visits, m_totals.pages, m_totals.kilobytes);

    // The runs are in log order and each is sorted by visitor, so taking them
    // by (visitor, run) gives every visitor's visits in log order; the visits
    // still in memory are the latest of all.
    std::vector<RunReader> runs;
    using Head = std::pair<std::uint32_t, std::size_t>;  // (visitor, run)
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    if (!m_runs.empty()) {
        const std::size_t buffer = m_plan.MergeBufferPerRun(m_runs.size());
        runs.reserve(m_runs.size());
        for (const Run& run : m_runs) {
            runs.emplace_back(*m_spill, run.begin, run.end, buffer);
            if (!runs.back().AtEnd()) heads.emplace(runs.back().Visitor(), runs.size() - 1);
        }
    }

    VisitRecords& records = *m_records;
    const std::vector<std::uint32_t> order = VisitsByVisitor();
    std::size_t k = 0;  // next visit in memory to write
    for (std::uint32_t number = 0; number < m_visitors.size(); ++number) {
        const Visitor& visitor = m_visitors[number];
        writer.BeginVisitor(m_index.Host(number), visitor.visits, visitor.pages, visitor.bytes);
        while (!heads.empty() && heads.top().first == number) {
            RunReader& run = runs[heads.top().second];
            const std::size_t which = heads.top().second;
            heads.pop();
            while (!run.AtEnd() && run.Visitor() == number) {
                writer.Visit(DecodeVisit(run.Visit()));
                run.Next();
            }
            if (!run.AtEnd()) heads.emplace(run.Visitor(), which);
        }
        for (; k < order.size() && records[order[k]].visitor == number; ++k) {
            // The visits of one visitor lie all over the chunks: fetch ahead.
            if (k + 16 < order.size()) __builtin_prefetch(&records[order[k + 16]]);
            if (k + 8 < order.size()) __builtin_prefetch(m_visitTexts.At(records[order[k + 8]].ref));
            writer.Visit(DecodeVisit(m_visitTexts.At(records[order[k]].ref)));
        }
        writer.EndVisitor();
        if (writer.Cancelled()) return false;
    }
    writer.EndDocument();
    return !writer.Cancelled();
}

}  // namespace corvantis
