/*
 * Tells an XML log from other input by its first bytes. LooksLikeXmlLog checks the text;
 * FileLooksLikeXmlLog reads up to 512 bytes through the same decompressing source the analysis
 * uses and hands them over.
 */
#include "analysis/LogKind.h"

#include "base/ByteSource.h"
#include "base/Error.h"
#include "xml/XmlStreamReader.h"

namespace corvantis {

bool LooksLikeXmlLog(std::string_view head) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // A byte-order mark is stripped once, before blanks are skipped.
    if (head.substr(0, kByteOrderMark.size()) == kByteOrderMark) head.remove_prefix(kByteOrderMark.size());
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    // Empty or all-blank heads are false; only space, tab, CR and LF count as blanks.
    return first != std::string_view::npos && head[first] == '<';
}

bool FileLooksLikeXmlLog(const std::string& path) {
    // Only a regular file, opened without blocking, decompressed as the
    // analysis reads it.
    XmlInputFile file(path);
    if (!file.IsOpen()) return false;
    try {
        ByteSource& source = file.Stream();
        char head[512];
        std::size_t got = 0;
        // Read may return fewer bytes than asked, so it is called until 512 arrive or it returns 0
        // at the end; a shorter file is judged on what it has.
        while (got < sizeof head) {
            const std::size_t n = source.Read(head + got, sizeof head - got);
            if (n == 0) break;
            got += n;
        }
        return LooksLikeXmlLog(std::string_view(head, got));
    } catch (const Error&) {
        return false;
    }
}

}  // namespace corvantis
