#pragma once
// Log formats: the layout of an access log's lines, known by name or given as
// a format string in the server's own syntax, compiled once into a small
// program of field readers. Every format fills the record the combined parser
// fills; what a layout does not hold stays empty (or 0).

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/AccessLogRecord.h"
#include "convert/LogLineParser.h"

namespace corvantis {

struct NamedLogFormat {
    std::string_view name;
    std::string_view formatString;  // in the LogFormat syntax
    std::string_view keeps;         // what the XML log keeps of it, as the help says it
};

// The formats known by name, in the order detection prefers them: combined
// first, so that it wins every tie. The help, the manual page and the shell
// completion list these names.
inline constexpr NamedLogFormat kNamedLogFormats[] = {
    {"combined", R"(%h %l %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i")",
     "every field; vhost_combined lines among them read as such"},
    {"common", R"(%h %l %u %t "%r" %>s %b)", "referrer and agent empty"},
    {"vhost_combined", R"(%v:%p %h %l %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i")",
     "the virtual host and port dropped; the visitor is the client"},
    {"combinedio", R"(%h %l %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i" %I %O)",
     "the bytes received and sent with headers (%I %O) dropped"},
};
inline constexpr std::size_t kNamedLogFormatCount = std::size(kNamedLogFormats);
inline constexpr std::size_t kCombinedLogFormat = 0;

// One compiled format. Reading is a pure function of the line: a LogFormat
// may be shared by several threads.
class LogFormat {
public:
    // The default, combined: the tolerant combined reader (ReadCombinedLine).
    LogFormat();

    // A name of kNamedLogFormats, or a format string in the LogFormat syntax
    // (%h %l %u %t "%r" %>s %b "%{Referer}i" "%{User-Agent}i") or the
    // log_format syntax ($remote_addr - $remote_user [$time_local] "$request"
    // ...): the first when the string holds a "%", the second otherwise.
    // Empty, with `problem` saying why, when it is neither: an empty string,
    // an unknown name, "%{" or "${" not closed, a "%" without its directive,
    // no client host field.
    static std::optional<LogFormat> Compile(std::string_view nameOrFormat, std::string* problem = nullptr);

    // kNamedLogFormats[index], compiled.
    static LogFormat Named(std::size_t index);

    // The name, or the format string as given.
    const std::string& Name() const { return m_name; }
    // How a summary names it: the name, or the format string in quotes.
    std::string Label() const;
    bool IsNamed() const { return m_named; }
    bool IsCombined() const { return m_combined; }

    // Fills `record` and returns Accepted, or leaves it untouched and says
    // why not. With `localTime` the time stamp is moved to local time as the
    // combined parser moves it. Text after the format's last field is ignored.
    LineRejection Read(std::string_view line, CAccessLogRecord& record, bool localTime) const;

    // What a field of the format fills in the record.
    enum class Slot : std::uint8_t { Skip, Host, User, Time, Request, Status, Size, Referrer, Agent, Count };

private:
    // How a field's text ends.
    enum class End : std::uint8_t {
        Bracketed,  // %t: "[" up to the first "]", both included
        Literal,    // at the literal text that follows it
        Word,       // at the first white space (or the end of the line)
    };
    struct Step {
        Slot slot = Slot::Skip;
        End end = End::Word;
        bool token = false;           // holds no white space: `after` is looked for up to the first
        bool quoted = false;          // between double quotes: an escaped quote (\") does not end it
        bool stampFollows = false;    // a time stamp follows `after`: prefer an `after` that opens a well-formed one
        bool stampBracketed = false;  // that time stamp is written with its brackets (%t)
        std::string after;            // literal text that follows the field
    };

    LineRejection Run(std::string_view line, CAccessLogRecord& record, bool localTime) const;

    std::string m_name;
    bool m_named = true;
    bool m_combined = true;
    std::string m_leading;  // literal text before the first field
    std::vector<Step> m_steps;
    bool m_fills[static_cast<std::size_t>(Slot::Count)] = {};
};

}  // namespace corvantis
