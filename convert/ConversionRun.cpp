#include "convert/ConversionRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "convert/CompactLog.h"
#include "convert/LineFilter.h"
#include "convert/LogDocument.h"
#include "convert/MemoryBudget.h"
#include "convert/LogFormatDetection.h"
#include "convert/SourceChain.h"
#include "base/Error.h"
#include "xml/SafeSave.h"
#include "xml/XmlLogFormat.h"

namespace corvantis {
namespace {

// Of a line too long to hold, the start that the rejects list shows.
constexpr std::size_t kRejectedTextShown = 1024;

[[noreturn]] void ThrowIo(const std::string& path, const std::string& reason) {
    throw Error(ErrorCode::Io, path + ": " + reason);
}

std::string Folder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Refuses an output that cannot be written before any work is done, and one
// that is the source itself (also through a link), which the save would
// destroy.
void CheckOutput(const std::string& output, const SourceChain& sources) {
    if (output.empty()) ThrowIo(output, "no output path given");
    if (output == kStandardStream) return;
    struct stat st {};
    if (::stat(output.c_str(), &st) == 0) {
        if (sources.Contains(IdentityOf(st))) ThrowIo(output, "output is the source file itself");
        if (S_ISDIR(st.st_mode)) ThrowIo(output, std::strerror(EISDIR));
    } else if (errno != ENOENT) {
        ThrowIo(output, std::strerror(errno));
    }
    const std::string folder = Folder(output);
    if (::stat(folder.c_str(), &st) != 0) ThrowIo(output, std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) ThrowIo(output, std::strerror(ENOTDIR));
    if (::access(folder.c_str(), W_OK | X_OK) != 0) ThrowIo(output, std::strerror(errno));
}

}  // namespace

std::string FormatCreatedTime(std::time_t when, bool utc) {
    std::tm parts{};
    if (utc ? ::gmtime_r(&when, &parts) == nullptr : ::localtime_r(&when, &parts) == nullptr) {
        return {};
    }
    return xmllog::FormatCreated(parts);
}

namespace {

// `file` is pointed at the file being written once the save starts, so that
// running out of memory names the file read or written.
// Counts which named formats, other than the one in use (`used`), would
// have read a skipped line.
void CountFittingFormats(std::string_view line, const std::vector<LogFormat>& named, std::size_t used,
                         CAccessLogRecord& scratch, LineCounts& counts, LineCounts& total) {
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (i == used || named[i].Read(line, scratch, false) != LineRejection::Accepted) continue;
        ++counts.skippedFitting[i];
        ++total.skippedFitting[i];
    }
}

// The format of all sources together: theirs when they share one.
std::string CommonFormat(const std::vector<LineCounts>& sources) {
    std::string format;
    for (const LineCounts& counts : sources) {
        if (counts.format.empty()) continue;
        if (!format.empty() && format != counts.format) return {};
        format = counts.format;
    }
    return format;
}

ConversionSummary RunConversion(LogSink& sink, const ConversionOptions& options, ConversionObserver& observer,
                                const std::string*& file) {
    // Without a format given, each source is read ahead for a look at its
    // first lines; they are read again from the first all the same, so
    // standard input and pipes lose nothing.
    const bool detect = !options.logFormat;
    SourceChain source(options.sourcePaths, kPipeWriterWait,
                       detect ? SourceSample{kDetectionLines, kDetectionBytes} : SourceSample{});
    CheckOutput(options.outputPath, source);
    const std::vector<LogFormat> named = CompileNamedLogFormats();
    const LogFormat* format = detect ? nullptr : &*options.logFormat;
    std::size_t formatIndex = named.size();  // of `format` in `named`, when it is one of them
    for (std::size_t i = 0; !detect && i < named.size(); ++i) {
        if (format->IsNamed() && format->Name() == named[i].Name()) formatIndex = i;
    }
    std::size_t formatSource = source.Paths().size();  // the source `format` was chosen for

    LineFilter filter(options.timeRange, options.excludeRobots, options.agentPatternsPath);

    const std::time_t start = options.startTime ? *options.startTime : std::time(nullptr);
    sink.Begin(FormatCreatedTime(start, options.startTimeUtc));
    // A single plain source measures progress in line bytes; otherwise the
    // observer counts bytes of the files (0: it knows no total).
    const bool singlePlain = source.Paths().size() == 1 && !source.Current().IsCompressed();
    observer.OnStart(singlePlain ? source.Current().FileSize() : 0);
    observer.OnSourceFiles(source.TotalFileSize());

    ConversionSummary summary;
    summary.sources.resize(source.Paths().size());
    auto cancelled = [&] { return options.cancel && options.cancel->load(std::memory_order_relaxed); };
    CAccessLogRecord record;
    CAccessLogRecord scratch;
    std::string_view line;
    while (source.ReadLine(line)) {
        if (cancelled()) {
            summary.cancelled = true;
            return summary;
        }
        file = &options.sourcePaths[source.SourceIndex()];
        summary.bytesRead += line.size();
        // The rest of a line too long to take only advances the progress.
        if (source.Status() == SourceReader::LineStatus::TooLongRest) {
            observer.OnProgress(summary.bytesRead, source.Consumed());
            continue;
        }
        LineCounts& counts = summary.sources[source.SourceIndex()];
        if (source.SourceIndex() != formatSource) {  // a source's first line
            formatSource = source.SourceIndex();
            if (detect) {
                formatIndex = DetectLogFormat(source.Sample(), source.SampleComplete(), named).index;
                format = &named[formatIndex];
            }
            counts.format = format->Label();
        }
        ++summary.linesRead;
        ++counts.linesRead;
        record.Clear();
        const bool localTime = options.localTime && options.localTime->load(std::memory_order_relaxed);
        LineRejection reason = LineRejection::LineTooLong;
        if (source.Status() == SourceReader::LineStatus::Ok) {
            reason = format->Read(line, record, localTime && !filter.ReadsLogTime());
            if (reason == LineRejection::Accepted && filter.Active()) reason = filter.Check(record, localTime);
        } else {
            line = line.substr(0, kRejectedTextShown);  // not held whole
        }
        if (reason == LineRejection::Accepted) {
            sink.Merge(record);
            ++summary.linesMerged;
            ++counts.linesMerged;
        } else {
            const auto why = static_cast<std::size_t>(reason);
            ++summary.linesSkipped;
            ++summary.skippedBy[why];
            ++counts.linesSkipped;
            ++counts.skippedBy[why];
            if (reason != LineRejection::LineTooLong && !IsFilterReason(reason)) {
                CountFittingFormats(line, named, formatIndex, scratch, counts, summary);
            }
            observer.OnRejectedLine({source.Paths()[source.SourceIndex()], source.LineNumber(), reason, line});
        }
        observer.OnProgress(summary.bytesRead, source.Consumed());
    }
    if (cancelled()) {
        summary.cancelled = true;
        return summary;
    }
    summary.format = detect ? CommonFormat(summary.sources) : format->Label();

    const LogTotals totals = sink.Finish();
    summary.visitors = totals.visitors;
    summary.totalVisits = totals.visits;
    summary.totalPages = totals.pages;
    summary.totalKB = totals.kilobytes;
    observer.OnTotals(std::to_string(totals.visits), std::to_string(totals.pages), std::to_string(totals.kilobytes));

    file = &options.outputPath;
    // The sources are checked again by the save itself, on the file it is
    // about to replace: the output's name may have changed during the run.
    SaveOptions save;
    save.sources = source.Identities();
    // Abandoning `out` (cancel, or an error) removes its temporary file.
    SafeFileWriter out = options.outputPath == kStandardStream
                             ? SafeFileWriter::ToDescriptor(STDOUT_FILENO, "standard output")
                             : SafeFileWriter(options.outputPath, std::move(save));
    if (!sink.Write(out, options.cancel)) {
        summary.cancelled = true;
        return summary;
    }
    out.Commit();
    return summary;
}

}  // namespace

ConversionSummary ConvertLog(LogSink& sink, const ConversionOptions& options, ConversionObserver& observer) {
    const std::string* file = options.sourcePaths.empty() ? &options.outputPath : &options.sourcePaths.front();
    try {
        return RunConversion(sink, options, observer, file);
    } catch (const std::bad_alloc&) {
        throw Error(ErrorCode::OutOfMemory, *file + ": out of memory");
    } catch (const Error& error) {
        if (error.Code() != ErrorCode::OutOfMemory) throw;
        throw Error(ErrorCode::OutOfMemory, *file + ": out of memory");
    }
}

ConversionSummary ConvertLog(const ConversionOptions& options, ConversionObserver& observer) {
    CompactLogOptions model;
    model.memoryBudget = options.memoryBudget != 0 ? options.memoryBudget : DefaultMemoryBudget();
    // Next to the output: a folder the run is known to write to, on the disk
    // that will hold the result anyway, where the system's temporary folder
    // is often held in memory, which spilling is meant to spare. Standard
    // output has no folder: then TMPDIR, or /tmp.
    if (options.outputPath != kStandardStream) {
        model.spillFolder = Folder(options.outputPath);
    } else if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
        model.spillFolder = tmp;
    } else {
        model.spillFolder = "/tmp";
    }
    CompactLogSink sink(std::move(model));
    return ConvertLog(sink, options, observer);
}

ConversionSummary ConvertLog(CXmlCursor& cursor, const ConversionOptions& options, ConversionObserver& observer) {
    LogDocumentBuilder builder(cursor);
    return ConvertLog(builder, options, observer);
}

}  // namespace corvantis
