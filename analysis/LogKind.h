#pragma once
// Which kind of log a file holds, told from its first bytes: what a file
// given to the window is for (an access log to convert, an XML log to
// analyse).

#include <string>
#include <string_view>

namespace corvantis {

// True when `head`, a file's first bytes, begins as an XML document does:
// with '<' after an optional UTF-8 byte-order mark and blanks. An access
// log's lines begin with the client's address, never with '<'.
bool LooksLikeXmlLog(std::string_view head);
// The same for the regular file at `path`, decompressed when it is gzip,
// bzip2, xz or zstd data; false when it cannot be read (the conversion then
// says why).
bool FileLooksLikeXmlLog(const std::string& path);

}  // namespace corvantis
