#include "convert/ConversionRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "convert/LogDocument.h"
#include "convert/LogLineParser.h"
#include "convert/SourceChain.h"
#include "xml/Error.h"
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
ConversionSummary RunConversion(CXmlCursor& cursor, const ConversionOptions& options,
                                ConversionObserver& observer, const std::string*& file) {
    SourceChain source(options.sourcePaths);
    CheckOutput(options.outputPath, source);

    const std::time_t start = options.startTime ? *options.startTime : std::time(nullptr);
    LogDocumentBuilder builder(cursor);
    builder.Begin(FormatCreatedTime(start, options.startTimeUtc));
    // A single plain source measures progress in line bytes; otherwise the
    // observer counts bytes of the files (0: it knows no total).
    const bool singlePlain = source.Paths().size() == 1 && !source.Current().IsCompressed();
    observer.OnStart(singlePlain ? source.Current().FileSize() : 0);

    ConversionSummary summary;
    summary.sources.resize(source.Paths().size());
    auto cancelled = [&] {
        return options.cancel && options.cancel->load(std::memory_order_relaxed);
    };
    CAccessLogRecord record;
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
        ++summary.linesRead;
        ++counts.linesRead;
        record.Clear();
        const bool localTime = options.localTime && options.localTime->load(std::memory_order_relaxed);
        LineRejection reason = LineRejection::LineTooLong;
        if (source.Status() == SourceReader::LineStatus::Ok) {
            reason = ParseLogLineWithReason(line, record, localTime);
        } else {
            line = line.substr(0, kRejectedTextShown);  // not held whole
        }
        if (reason == LineRejection::Accepted) {
            builder.Merge(record);
            ++summary.linesMerged;
            ++counts.linesMerged;
        } else {
            const auto why = static_cast<std::size_t>(reason);
            ++summary.linesSkipped;
            ++summary.skippedBy[why];
            ++counts.linesSkipped;
            ++counts.skippedBy[why];
            observer.OnRejectedLine({source.Paths()[source.SourceIndex()], source.LineNumber(), reason, line});
        }
        observer.OnProgress(summary.bytesRead, source.Consumed());
    }
    if (cancelled()) {
        summary.cancelled = true;
        return summary;
    }

    builder.Finish();
    summary.visitors = builder.Visitors();
    summary.totalVisits = builder.TotalVisits();
    summary.totalPages = builder.TotalPages();
    summary.totalKB = builder.TotalKB();
    observer.OnTotals(cursor.GetAttributeText(xmllog::totalvisitors),
                      cursor.GetAttributeText(xmllog::totalpages), cursor.GetAttributeText(xmllog::totalKB));

    file = &options.outputPath;
    if (options.outputPath == kStandardStream) {
        SafeFileWriter out = SafeFileWriter::ToDescriptor(STDOUT_FILENO, "standard output");
        cursor.SaveTo(out);
        out.Commit();
        return summary;
    }
    // The sources are checked again by the save itself, on the file it is
    // about to replace: the output's name may have changed during the run.
    SaveOptions save;
    save.sources = source.Identities();
    SafeFileWriter out(options.outputPath, std::move(save));
    cursor.SaveTo(out);
    out.Commit();
    return summary;
}

}  // namespace

ConversionSummary ConvertLog(CXmlCursor& cursor, const ConversionOptions& options,
                             ConversionObserver& observer) {
    const std::string* file = options.sourcePaths.empty() ? &options.outputPath : &options.sourcePaths.front();
    try {
        return RunConversion(cursor, options, observer, file);
    } catch (const std::bad_alloc&) {
        throw Error(ErrorCode::OutOfMemory, *file + ": out of memory");
    } catch (const Error& error) {
        if (error.Code() != ErrorCode::OutOfMemory) throw;
        throw Error(ErrorCode::OutOfMemory, *file + ": out of memory");
    }
}

}  // namespace corvantis
