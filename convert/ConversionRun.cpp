#include "convert/ConversionRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "convert/LogDocument.h"
#include "convert/LogLineParser.h"
#include "convert/SourceReader.h"
#include "xml/Error.h"
#include "xml/SafeSave.h"
#include "xml/XmlLogFormat.h"

namespace corvantis {
namespace {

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
void CheckOutput(const std::string& output, const SourceReader& source) {
    if (output.empty()) ThrowIo(output, "no output path given");
    struct stat st {};
    if (::stat(output.c_str(), &st) == 0) {
        if (IdentityOf(st) == source.Identity()) ThrowIo(output, "output is the source file itself");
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
    SourceReader source(options.sourcePath);
    CheckOutput(options.outputPath, source);

    const std::time_t start = options.startTime ? *options.startTime : std::time(nullptr);
    LogDocumentBuilder builder(cursor);
    builder.Begin(FormatCreatedTime(start, options.startTimeUtc));
    observer.OnStart(source.IsCompressed() ? 0 : source.FileSize());

    ConversionSummary summary;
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
        summary.bytesRead += line.size();
        if (source.Status() != SourceReader::LineStatus::Ok) {
            // Too long to be a log line: rejected without being parsed, and
            // the rest of it only advances the progress.
            if (source.Status() == SourceReader::LineStatus::TooLong) {
                ++summary.linesRead;
                ++summary.linesSkipped;
            }
            observer.OnProgress(summary.bytesRead, source.Consumed());
            continue;
        }
        ++summary.linesRead;
        record.Clear();
        const bool localTime = options.localTime && options.localTime->load(std::memory_order_relaxed);
        if (ParseLogLine(line, record, localTime)) {
            builder.Merge(record);
            ++summary.linesMerged;
        } else {
            ++summary.linesSkipped;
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

    // The source is checked again by the save itself, on the file it is about
    // to replace: the output's name may have changed during the run.
    file = &options.outputPath;
    SaveOptions save;
    save.sources.push_back(source.Identity());
    SafeFileWriter out(options.outputPath, std::move(save));
    cursor.SaveTo(out);
    out.Commit();
    return summary;
}

}  // namespace

ConversionSummary ConvertLog(CXmlCursor& cursor, const ConversionOptions& options,
                             ConversionObserver& observer) {
    const std::string* file = &options.sourcePath;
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
