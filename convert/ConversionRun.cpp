#include "convert/ConversionRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "convert/LogDocument.h"
#include "convert/LogLineParser.h"
#include "convert/SourceChain.h"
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
void CheckOutput(const std::string& output, const SourceChain& sources) {
    if (output.empty()) ThrowIo(output, "no output path given");
    if (output == kStandardStream) return;
    struct stat st {};
    if (::stat(output.c_str(), &st) == 0) {
        FileIdentity identity{static_cast<std::uint64_t>(st.st_dev),
                              static_cast<std::uint64_t>(st.st_ino)};
        if (sources.Contains(identity)) ThrowIo(output, "output is the source file itself");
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

ConversionSummary ConvertLog(CXmlCursor& cursor, const ConversionOptions& options,
                             ConversionObserver& observer) {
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
        LineCounts& file = summary.sources[source.SourceIndex()];
        ++summary.linesRead;
        ++file.linesRead;
        summary.bytesRead += line.size();
        record.Clear();
        const bool localTime = options.localTime && options.localTime->load(std::memory_order_relaxed);
        const LineRejection reason = ParseLogLineWithReason(line, record, localTime);
        if (reason == LineRejection::Accepted) {
            builder.Merge(record);
            ++summary.linesMerged;
            ++file.linesMerged;
        } else {
            const auto why = static_cast<std::size_t>(reason);
            ++summary.linesSkipped;
            ++summary.skippedBy[why];
            ++file.linesSkipped;
            ++file.skippedBy[why];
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

    if (options.outputPath == kStandardStream) {
        SafeFileWriter out = SafeFileWriter::ToDescriptor(STDOUT_FILENO, "standard output");
        cursor.SaveTo(out);
        out.Commit();
    } else if (!cursor.SaveToFile(options.outputPath)) {
        ThrowIo(options.outputPath, "could not be written");
    }
    return summary;
}

}  // namespace corvantis
