/*
 * Turns a log format, given by name or as a format string, into a list of steps and reads access
 * log lines with it. A Tokenizer splits the string into literal and field elements: Apache %
 * directives when the string holds a "%", nginx $ variables otherwise. AssignSlots decides which
 * record slot each field fills, and Compile turns each field into a Step that says how its text
 * ends: at brackets, at the literal after it, or at white space. Run walks the steps over a line,
 * keeping each slot's text as a view into the line, and then fills the record through the logline
 * helpers. Named formats other than combined are compiled from their format strings; combined
 * keeps ReadCombinedLine.
 */
#include "convert/LogFormat.h"

#include <cstring>

#include "convert/CombinedLineReader.h"
#include "convert/LogLineFields.h"
#include "convert/LogTime.h"
#include "convert/TextScan.h"

namespace corvantis {
namespace {

using Slot = LogFormat::Slot;

// What a directive or variable is, before the format decides which one fills
// a slot (the first of each kind; %a and %O only where %h and %b are absent).
enum class Kind : std::uint8_t {
    // Read but filling no slot: an unknown directive or variable, a header other than Referer or
    // User-Agent, or %{format}t.
    Skip,
    Host,
    HostAlternative,  // %a, the client's address: the host when there is no %h
    User,
    Stamp,      // %t: the time stamp with its brackets
    StampText,  // $time_local: the time stamp without them
    Request,
    Status,
    Size,
    SizeWithHeaders,  // %O, $bytes_sent: the size when there is no %b, %B or $body_bytes_sent
    Referrer,
    Agent,
    Token,  // read and dropped, one that never holds white space: %l %v %p %D %T %I ...
};

// Fields that never hold white space end at the first one: a literal after
// them is looked for there, not further on, so that a line of another layout
// does not run two fields into one host.
constexpr bool IsToken(Kind kind) {
    return kind == Kind::Host || kind == Kind::HostAlternative || kind == Kind::Status || kind == Kind::Size ||
           kind == Kind::SizeWithHeaders || kind == Kind::Token;
}

// One piece of the format: a field of `kind`, or, with `field` false, literal text. Literal()
// merges neighbouring literal characters into one element, so two fields have at most one literal
// between them.
struct Element {
    bool field = false;
    Kind kind = Kind::Skip;
    std::string text;  // of a literal
};

constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII-only comparison that ignores case, so "%{referer}i" and "%{REFERER}i" both read as the
// referrer.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

constexpr bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool IsVariableCharacter(char c) {
    return IsAsciiLetter(c) || scan::IsDigit(c) || c == '_';
}

// The directive letter (with its {NAME}, if any) as a kind of field.
Kind ApacheKind(char letter, std::string_view braced) {
    switch (letter) {
        case 'h': return Kind::Host;
        case 'a': return Kind::HostAlternative;
        case 'u': return Kind::User;
        case 't': return braced.empty() ? Kind::Stamp : Kind::Skip;  // %{format}t: a time of its own layout
        case 'r': return Kind::Request;
        case 's': return Kind::Status;
        // %b and %B both give the plain size. %O only fills the size slot when neither is present.
        case 'b':
        case 'B': return Kind::Size;
        case 'O': return Kind::SizeWithHeaders;
        case 'l':
        case 'v':
        case 'V':
        case 'p':
        case 'D':
        case 'T':
        case 'I':
        case 'k':
        case 'P':
        case 'L': return Kind::Token;
        // Only the two header names below fill a slot. Any other %{...}i is still a field, so its
        // text is consumed.
        case 'i':
            if (EqualsIgnoringCase(braced, "Referer")) return Kind::Referrer;
            if (EqualsIgnoringCase(braced, "User-Agent")) return Kind::Agent;
            return Kind::Skip;
        default: return Kind::Skip;
    }
}

Kind NginxKind(std::string_view name) {
    struct Row {
        std::string_view name;
        Kind kind;
    };
    // Names must match exactly, case included. Any variable not listed becomes Skip.
    static constexpr Row kRows[] = {
        {"remote_addr", Kind::Host},
        {"remote_user", Kind::User},
        {"time_local", Kind::StampText},
        {"request", Kind::Request},
        {"status", Kind::Status},
        {"body_bytes_sent", Kind::Size},
        {"bytes_sent", Kind::SizeWithHeaders},
        {"http_referer", Kind::Referrer},
        {"http_user_agent", Kind::Agent},
    };
    for (const Row& row : kRows) {
        if (row.name == name) return row.kind;
    }
    return Kind::Skip;
}

class Tokenizer {
public:
    explicit Tokenizer(std::string_view format) : m_format(format) {}

    // The format as literals and fields; false with `problem` set when it is
    // malformed.
    bool Split(std::vector<Element>& elements, std::string& problem) {
        // The syntax is chosen once for the whole string. With a "%" anywhere, "$" is plain text,
        // so "$remote_addr 100%" is read as Apache syntax and fails on the trailing "%".
        const bool apache = m_format.find('%') != std::string_view::npos;
        for (m_at = 0; m_at < m_format.size();) {
            const char c = m_format[m_at];
            // Escapes are checked first, but a backslash before "%" or "$" does not protect it
            // (see Escape). A backslash as the last character falls through to the literal branch.
            if (c == '\\' && m_at + 1 < m_format.size()) {
                Escape();
            } else if (apache && c == '%') {
                if (!Directive(problem)) return false;
            } else if (!apache && c == '$') {
                if (!Variable(problem)) return false;
            } else {
                Literal(std::string_view(&c, 1));
                ++m_at;
            }
        }
        // The elements are moved out, so each Tokenizer splits only once.
        elements = std::move(m_elements);
        return true;
    }

private:
    // What the server's configuration writes escaped: \" \\ \t \n.
    void Escape() {
        const char next = m_format[m_at + 1];
        const char* replacement = next == '"'    ? "\""
                                  : next == '\\' ? "\\"
                                  : next == 't'  ? "\t"
                                  : next == 'n'  ? "\n"
                                                 : nullptr;
        // An unknown escape keeps its backslash and advances by one only, so "\x" becomes the
        // literal "\x" when the next pass reads the "x".
        if (replacement == nullptr) {
            Literal("\\");
            ++m_at;
            return;
        }
        Literal(replacement);
        m_at += 2;
    }

    void Literal(std::string_view text) {
        // Compile takes each literal element as the whole text between two fields, so new text
        // joins the open literal instead of starting a second one.
        if (m_elements.empty() || m_elements.back().field) m_elements.push_back({});
        m_elements.back().text.append(text);
    }

    void Field(Kind kind) { m_elements.push_back({true, kind, {}}); }

    // 1-based position for the messages.
    std::string Where(std::size_t at) const { return " at character " + std::to_string(at + 1); }

    // %% or %[conditions][<>][{NAME}]LETTER, as in "%>s", "%400,501{User-agent}i".
    bool Directive(std::string& problem) {
        const std::size_t start = m_at++;
        if (m_at < m_format.size() && m_format[m_at] == '%') {
            Literal("%");
            ++m_at;
            return true;
        }
        std::string_view braced;
        while (m_at < m_format.size()) {
            const char c = m_format[m_at];
            // Conditions ("!400,501") and the < > markers are skipped and do not change the kind.
            // "%>s" reads as the letter s, the status.
            if (c == '!' || c == '<' || c == '>' || c == ',' || scan::IsDigit(c)) {
                ++m_at;
            } else if (c == '{') {
                // No nesting: the name runs to the first "}". A later {NAME} replaces an earlier
                // one.
                const auto close = m_format.find('}', m_at);
                if (close == std::string_view::npos) {
                    problem = "'%{'" + Where(m_at - 1) + " is not closed by '}'";
                    return false;
                }
                braced = m_format.substr(m_at + 1, close - m_at - 1);
                m_at = close + 1;
            } else {
                break;
            }
        }
        // For example, "%>" at the end of the format gives "'%>' at the end has no directive
        // letter".
        if (m_at == m_format.size()) {
            problem = "'" + std::string(m_format.substr(start)) + "' at the end has no directive letter";
            return false;
        }
        const char letter = m_format[m_at++];
        // For example, "%-" gives "'%-' at character N is not a directive".
        if (!IsAsciiLetter(letter)) {
            problem =
                "'" + std::string(m_format.substr(start, m_at - start)) + "'" + Where(start) + " is not a directive";
            return false;
        }
        // Any ASCII letter is accepted. Letters ApacheKind does not know, such as %X, become Skip
        // fields that still consume text.
        Field(ApacheKind(letter, braced));
        return true;
    }

    // $name or ${name}; a "$" before anything else is itself.
    bool Variable(std::string& problem) {
        const std::size_t start = m_at++;
        std::string_view name;
        if (m_at < m_format.size() && m_format[m_at] == '{') {
            const auto close = m_format.find('}', m_at);
            if (close == std::string_view::npos) {
                problem = "'${'" + Where(start) + " is not closed by '}'";
                return false;
            }
            name = m_format.substr(m_at + 1, close - m_at - 1);
            if (name.empty()) {
                problem = "'${}'" + Where(start) + " names no variable";
                return false;
            }
            m_at = close + 1;
        } else {
            const std::size_t first = m_at;
            while (m_at < m_format.size() && IsVariableCharacter(m_format[m_at])) ++m_at;
            name = m_format.substr(first, m_at - first);
            if (name.empty()) {
                // m_at is already past the "$", so "$-" becomes the literals "$" and "-".
                Literal("$");
                return true;
            }
        }
        Field(NginxKind(name));
        return true;
    }

    std::string_view m_format;
    std::size_t m_at = 0;
    std::vector<Element> m_elements;
};

// The slot each field fills: the first field of each kind, %a for the host
// only without %h, a size with headers only without the plain size.
std::vector<Slot> AssignSlots(const std::vector<Element>& elements) {
    auto has = [&](Kind kind) {
        for (const Element& e : elements) {
            if (e.field && e.kind == kind) return true;
        }
        return false;
    };
    // %h wins over %a: in "%a %h" the %a field is Skip and %h is the host. The size is chosen the
    // same way.
    const Kind hostKind = has(Kind::Host) ? Kind::Host : Kind::HostAlternative;
    const Kind sizeKind = has(Kind::Size) ? Kind::Size : Kind::SizeWithHeaders;
    std::vector<Slot> slots;
    bool taken[static_cast<std::size_t>(Slot::Count)] = {};
    for (const Element& e : elements) {
        if (!e.field) continue;
        Slot slot = Slot::Skip;
        switch (e.kind) {
            case Kind::Host:
            case Kind::HostAlternative: slot = e.kind == hostKind ? Slot::Host : Slot::Skip; break;
            case Kind::User: slot = Slot::User; break;
            case Kind::Stamp:
            case Kind::StampText: slot = Slot::Time; break;
            case Kind::Request: slot = Slot::Request; break;
            case Kind::Status: slot = Slot::Status; break;
            case Kind::Size:
            case Kind::SizeWithHeaders: slot = e.kind == sizeKind ? Slot::Size : Slot::Skip; break;
            case Kind::Referrer: slot = Slot::Referrer; break;
            case Kind::Agent: slot = Slot::Agent; break;
            case Kind::Skip:
            case Kind::Token: break;
        }
        auto& seen = taken[static_cast<std::size_t>(slot)];
        // A repeated kind, such as a second %u, becomes Skip. It still consumes its text in Run.
        if (slot != Slot::Skip && seen) slot = Slot::Skip;
        seen = true;
        // One entry per field, in field order. Compile reads the entries with its own field
        // counter.
        slots.push_back(slot);
    }
    return slots;
}

// Joins the names as "a, b, c or d" for the unknown-name message.
std::string NamesList() {
    std::string names;
    for (std::size_t i = 0; i < kNamedLogFormatCount; ++i) {
        names += (i == 0 ? "" : i + 1 == kNamedLogFormatCount ? " or " : ", ") + std::string(kNamedLogFormats[i].name);
    }
    return names;
}

// Checks the length first so memcmp never reads past `end`. Empty text always matches.
bool StartsWith(const char* at, const char* end, std::string_view text) {
    return static_cast<std::size_t>(end - at) >= text.size() && std::memcmp(at, text.data(), text.size()) == 0;
}

// True when a quote at `quote` follows an odd number of backslashes, counted
// back to `begin`: the server escaped it.
bool IsEscaped(const char* quote, const char* begin) {
    std::size_t backslashes = 0;
    // For example, `\"` has one backslash, so the quote is escaped; `\\"` has two, so it is not.
    // Counting stops at `begin`, so backslashes before the field are ignored.
    for (const char* p = quote; p != begin && p[-1] == '\\'; --p) ++backslashes;
    return backslashes % 2 != 0;
}

// True when a well-formed time stamp starts at `at` ("[" and "]" around it
// when `bracketed`).
bool OpensStamp(const char* at, const char* end, bool bracketed) {
    if (bracketed) {
        if (at == end || *at != '[') return false;
        ++at;
    }
    const std::string_view rest(at, static_cast<std::size_t>(end - at));
    if (LogTimeStampLength(rest) == 0) return false;
    // With brackets, the "]" must come right after a full-length stamp.
    return !bracketed || (rest.size() > kLogTimeStampLength && rest[kLogTimeStampLength] == ']');
}

}  // namespace

LogFormat::LogFormat() : m_name(kNamedLogFormats[kCombinedLogFormat].name) {}

std::optional<LogFormat> LogFormat::Compile(std::string_view nameOrFormat, std::string* problem) {
    std::string ignored;
    // `why` points either at the caller's string or at a local one, so the code below sets it
    // without checking for null.
    std::string& why = problem != nullptr ? *problem : ignored;
    for (std::size_t i = 0; i < kNamedLogFormatCount; ++i) {
        // Names are tried first. Combined comes back as the default reader; the others are
        // compiled by Named.
        if (nameOrFormat == kNamedLogFormats[i].name) return Named(i);
    }
    if (nameOrFormat.empty()) {
        why = "the format is empty";
        return std::nullopt;
    }
    // A string with neither "%" nor "$" has no fields, so it is reported as an unknown name. For
    // example, "combind" lists the known names.
    if (nameOrFormat.find_first_of("%$") == std::string_view::npos) {
        why = "unknown format name '" + std::string(nameOrFormat) + "' (" + NamesList() +
              ", or a format string with fields such as %h or $remote_addr)";
        return std::nullopt;
    }
    std::vector<Element> elements;
    if (!Tokenizer(nameOrFormat).Split(elements, why)) return std::nullopt;
    const std::vector<Slot> slots = AssignSlots(elements);

    LogFormat format;
    format.m_name = std::string(nameOrFormat);
    // Clearing m_combined sends Read to Run. Named sets m_named back to true for the built-in
    // strings.
    format.m_named = false;
    format.m_combined = false;
    std::size_t field = 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        if (!e.field) {
            (format.m_steps.empty() ? format.m_leading : format.m_steps.back().after) = e.text;
            continue;
        }
        Step step;
        step.slot = slots[field++];
        // Run uses m_fills to check that a host exists and to decide whether to parse a time.
        format.m_fills[static_cast<std::size_t>(step.slot)] = true;
        const std::string& before = format.m_steps.empty() ? format.m_leading : format.m_steps.back().after;
        const Element* next = i + 1 < elements.size() ? &elements[i + 1] : nullptr;
        // Empty when another field follows directly or this is the last field. The step then keeps
        // End::Word.
        const std::string after = next != nullptr && !next->field ? next->text : std::string();
        // %t always ends at its "]". The literal after it is checked in Run.
        if (e.kind == Kind::Stamp) {
            step.end = End::Bracketed;
        } else if (!after.empty()) {
            step.end = End::Literal;
            step.token = IsToken(e.kind);
            // For example, "\"%r\"": the request sits between quotes, so an escaped quote inside
            // it does not end it.
            step.quoted = !before.empty() && before.back() == '"' && after.front() == '"';
            const Element* following = i + 2 < elements.size() ? &elements[i + 2] : nullptr;
            // `field` has already moved on, so slots[field] is the next field's slot. Only a field
            // that got the Time slot counts; a second %t, which is Skip, does not. For %u in "%u
            // %t" both flags are set.
            step.stampFollows = following != nullptr && following->field && slots[field] == Slot::Time;
            step.stampBracketed = step.stampFollows && following->kind == Kind::Stamp;
        }
        format.m_steps.push_back(std::move(step));
    }
    // For example, "%u %t" compiles but is rejected here.
    if (!format.m_fills[static_cast<std::size_t>(Slot::Host)]) {
        why = "the format has no client host field (%h, %a or $remote_addr)";
        return std::nullopt;
    }
    return format;
}

LogFormat LogFormat::Named(std::size_t index) {
    // Index 0 and any index out of range give the default combined reader.
    if (index == kCombinedLogFormat || index >= kNamedLogFormatCount) return LogFormat();
    // Each built-in string shown holds %h, so Compile returns a value.
    LogFormat format = *Compile(kNamedLogFormats[index].formatString);
    format.m_name = std::string(kNamedLogFormats[index].name);
    format.m_named = true;
    return format;
}

std::string LogFormat::Label() const {
    // A format string is quoted, for example "'%h %u'".
    return m_named ? m_name : "'" + m_name + "'";
}

LineRejection LogFormat::Read(std::string_view line, CAccessLogRecord& record, bool localTime) const {
    if (m_combined) return ReadCombinedLine(line, record, localTime);
    return Run(line, record, localTime);
}

LineRejection LogFormat::Run(std::string_view line, CAccessLogRecord& record, bool localTime) const {
    if (line.empty()) return LineRejection::EmptyLine;
    const char* p = line.data();
    const char* const end = p + line.size();
    // The leading literal must match exactly, such as the "[" of a format that starts with
    // "[$time_local]".
    if (!StartsWith(p, end, m_leading)) return LineRejection::FormatMismatch;
    p += m_leading.size();

    // Slots the format lacks stay empty views. Every Skip field writes into entry 0, which is
    // never read.
    std::string_view texts[static_cast<std::size_t>(Slot::Count)];
    for (const Step& step : m_steps) {
        const char* fieldEnd = nullptr;
        const char* next = nullptr;  // where the next field starts
        switch (step.end) {
            case End::Bracketed: {
                // Ends at the first "]" after the "[". The stored text excludes both brackets, and
                // `after` must follow at once.
                if (p == end || *p != '[') return LineRejection::FormatMismatch;
                const auto* close = static_cast<const char*>(std::memchr(p, ']', static_cast<std::size_t>(end - p)));
                if (close == nullptr) return LineRejection::FormatMismatch;
                ++p;  // the text inside the brackets
                fieldEnd = close;
                next = close + 1;
                if (!StartsWith(next, end, step.after)) return LineRejection::FormatMismatch;
                next += step.after.size();
                break;
            }
            case End::Literal: {
                // The first place `after` can follow: not an escaped quote, and
                // where a time stamp comes next, the first that opens a
                // well-formed one (a user "[admin]" or "john doe" before it),
                // else the first at all.
                const char first = step.after.front();
                const char* fallback = nullptr;
                const char* searchEnd = end;
                if (step.token) {
                    searchEnd = p;
                    while (searchEnd != end && !scan::IsWhite(*searchEnd)) ++searchEnd;
                    if (searchEnd != end) ++searchEnd;  // `after` may start with that white space
                }
                for (const char* at = p; at < searchEnd; ++at) {
                    at = static_cast<const char*>(std::memchr(at, first, static_cast<std::size_t>(searchEnd - at)));
                    if (at == nullptr) break;
                    // The match checks the whole `after` up to the line's end, not up to
                    // searchEnd. Inside quotes, a quote after an odd number of backslashes
                    // counting back to the field's start is skipped.
                    if (!StartsWith(at, end, step.after) || (step.quoted && IsEscaped(at, p))) continue;
                    if (!step.stampFollows || OpensStamp(at + step.after.size(), end, step.stampBracketed)) {
                        fieldEnd = at;
                        break;
                    }
                    // For the user "john doe" before " [stamp", the space after "john" does not
                    // open a stamp, so it is only the fallback. The space after "doe" opens one
                    // and ends the field there.
                    if (fallback == nullptr) fallback = at;
                }
                if (fieldEnd == nullptr) fieldEnd = fallback;
                if (fieldEnd == nullptr) return LineRejection::FormatMismatch;
                next = fieldEnd + step.after.size();
                break;
            }
            case End::Word:
                // The white space is not consumed: `next` stays at it.
                fieldEnd = p;
                while (fieldEnd != end && !scan::IsWhite(*fieldEnd)) ++fieldEnd;
                next = fieldEnd;
                break;
        }
        // A view into `line`: it is only valid while the line is.
        texts[static_cast<std::size_t>(step.slot)] = std::string_view(p, static_cast<std::size_t>(fieldEnd - p));
        p = next;
    }

    auto text = [&texts](Slot slot) { return texts[static_cast<std::size_t>(slot)]; };
    // No made-up visitor: a line without a client is no request of one.
    if (text(Slot::Host).empty() || logline::MisreadsVirtualHost(text(Slot::Host), text(Slot::User))) {
        return LineRejection::FormatMismatch;
    }
    logline::LineHead head;
    head.host = text(Slot::Host);
    head.user = text(Slot::User);
    if (m_fills[static_cast<std::size_t>(Slot::Time)]) {
        scan::TextScanner stamp(text(Slot::Time));
        // A rejection here comes before any record field is assigned, so the record stays
        // untouched. The zone word is optional.
        if (!stamp.Word(head.dateToken)) return LineRejection::FormatMismatch;
        stamp.Word(head.zoneToken);
        logline::AssignHead(head, record, localTime);
    } else {
        // Without a time field, the host and user are assigned directly and the date is cleared.
        logline::AssignText(record.m_strHost, head.host);
        logline::AssignUser(record.m_strUser, head.user);
        record.m_strDate.clear();
    }
    logline::AssignRequestLine(text(Slot::Request), record);
    record.m_nHttpCode = logline::ScanStatus(text(Slot::Status));
    record.m_nBytes = logline::ScanSize(text(Slot::Size));
    logline::AssignReferrer(record.m_strReferrer, text(Slot::Referrer));
    logline::AssignText(record.m_strAgent, text(Slot::Agent));
    return LineRejection::Accepted;
}

}  // namespace corvantis
