#pragma once
// Where a conversion puts the lines it merges. The run hands each accepted
// record to one sink, then asks it for the totals and to write the XML log.
// Two sinks exist: the reference builder over CXmlCursor (LogDocument.h),
// which follows the documented tree operations literally and is the oracle
// in tests, and the compact model (CompactLog.h) that production runs use.
// For the same records both write the same bytes.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "convert/AccessLogRecord.h"

namespace corvantis {

class SafeFileWriter;

struct LogTotals {
    std::int64_t visits = 0;     // totalvisitors
    std::int64_t pages = 0;      // totalpages
    std::int64_t kilobytes = 0;  // totalKB
    std::uint64_t visitors = 0;  // distinct hosts
};

class LogSink {
public:
    virtual ~LogSink() = default;
    // Starts an empty log; `createdText` is the `created` attribute. Forgets
    // any earlier log.
    virtual void Begin(std::string_view createdText) = 0;
    // Merges one accepted line.
    virtual void Merge(const CAccessLogRecord& record) = 0;
    // Ends the merging and gives the totals the document holds.
    virtual LogTotals Finish() = 0;
    // Writes the whole document to `out` (which the caller commits). Returns
    // false, having stopped early, when `cancel` was set while writing; `out`
    // must then be abandoned.
    virtual bool Write(SafeFileWriter& out, const std::atomic<bool>* cancel) = 0;
};

}  // namespace corvantis
