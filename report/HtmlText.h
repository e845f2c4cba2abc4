#pragma once
// Text into HTML: the one escaping every text of the report goes through,
// and the number forms the report writes.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvantis {

// Appends `text` so that it reads as itself in element content and in a
// quoted attribute value alike: & < > " ' become character references. The
// report puts log text nowhere else (never into a URL, a style or a script),
// so this is all a hostile text needs.
void AppendHtmlEscaped(std::string& out, std::string_view text);
std::string HtmlEscaped(std::string_view text);

// 1234567 as "1,234,567".
std::string GroupedNumber(std::int64_t value);
// A byte count in the log's units (1 KB = 1024 bytes): "512 bytes",
// "3.8 KB", "12.0 MB", "1.5 GB", ...
std::string ByteSize(std::int64_t bytes);
// `part` of `whole` as "12.3 %" ("0 %" when whole is 0).
std::string Percentage(std::uint64_t part, std::uint64_t whole);
// A number of seconds as "2 days 3 hours", "5 hours 12 minutes",
// "3 minutes 10 seconds", "0 seconds": the two largest units.
std::string Duration(std::int64_t seconds);

}  // namespace corvantis
