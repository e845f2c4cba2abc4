#pragma once
// The layout of the XML log, written by the conversion and read by the
// analysis: its element and attribute names, its fixed texts and the rules
// of its counters, in one place.
//
//   dataroot  vendor url created totalvisitors totalpages totalKB
//     visitor  host visits pages bytes          (one per client host)
//       visits                                  (one visit per visit)
//         visit  date
//           cmd request httpver httpcode referrer agent   (text only)
//       whois                                   (always empty)

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "xml/XmlCursor.h"

namespace corvantis::xmllog {

// Element names.
inline constexpr std::string_view dataroot = "dataroot";
inline constexpr std::string_view visitor = "visitor";
inline constexpr std::string_view visits = "visits";  // also the visitor's count attribute
inline constexpr std::string_view visit = "visit";
inline constexpr std::string_view cmd = "cmd";
inline constexpr std::string_view request = "request";
inline constexpr std::string_view httpver = "httpver";
inline constexpr std::string_view httpcode = "httpcode";
inline constexpr std::string_view referrer = "referrer";
inline constexpr std::string_view agent = "agent";
inline constexpr std::string_view whois = "whois";

// Attributes of dataroot, in creation order.
inline constexpr std::string_view vendor = "vendor";
inline constexpr std::string_view url = "url";
inline constexpr std::string_view created = "created";
inline constexpr std::string_view totalvisitors = "totalvisitors";
inline constexpr std::string_view totalpages = "totalpages";
inline constexpr std::string_view totalKB = "totalKB";
// Attributes of visitor, in creation order (then `visits`, above).
inline constexpr std::string_view host = "host";
inline constexpr std::string_view pages = "pages";
inline constexpr std::string_view bytes = "bytes";
// Attribute of visit.
inline constexpr std::string_view date = "date";

// The text every conversion hands the cursor first. It holds no root
// element, so it never parses: the document starts empty.
inline constexpr std::string_view startText = "<?xml version=\"1.0\"?>\r\n";
// strftime pattern of `created`: the local time at the start of the run.
inline constexpr const char* createdFormat = "%m/%d/%Y %H:%M:%S";

// The decimal prefix of a counter's text: leading white space, an optional
// sign, then digits up to the first other character. No digits reads 0;
// values beyond 64 bits saturate.
std::int64_t ParseDecimalPrefix(std::string_view text) noexcept;
// The same reading, with no value for a text that has no digits (an empty
// or missing counter), so that a table can tell it from 0.
std::optional<std::int64_t> ParseCounter(std::string_view text) noexcept;

// The KB a line of `byteCount` bytes adds to totalKB: the quotient by 1024
// truncated toward zero, as an absolute value.
std::int64_t KilobytesOf(std::int64_t byteCount) noexcept;

// Every counter and total of the log is this sum: exact while it fits in 64
// bits, held at the limit when it would pass it.
std::int64_t AddCapped(std::int64_t counter, std::int64_t amount) noexcept;

// `localTime` in the form of the `created` attribute.
std::string FormatCreated(const std::tm& localTime);

// Adds `amount` to the counter attribute of the cursor's current element the
// way the log keeps counters: read the text, parse its decimal prefix, add
// (saturating), write the decimal text back. Returns the new value. Without
// a current element this raises Error(Pointer).
std::int64_t AddToCounter(CXmlCursor& cursor, std::string_view attribute, std::int64_t amount);

// Begins a log in `cursor`, replacing its document: the start text, then the
// root `dataroot` with its six attributes in order (the totals empty).
// Leaves the cursor standing on `dataroot` at document level and returns it.
XmlElement BeginLogDocument(CXmlCursor& cursor, std::string_view createdText);

// Writes the three totals into `root` (dataroot), replacing their values.
void WriteTotals(CXmlCursor& cursor, XmlElement root, std::int64_t visitCount, std::int64_t pageCount,
                 std::int64_t kilobytes);

}  // namespace corvantis::xmllog
