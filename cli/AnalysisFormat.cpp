#include "cli/AnalysisFormat.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "analysis/TsvText.h"

namespace corvantis {
namespace {

constexpr std::array<std::string_view, 3> kTotalHeadings = {"Total Visitors", "Total Pages", "Total KB"};
constexpr std::array<bool, 5> kRightAligned = {false, true, true, true, false};
constexpr std::array<bool, 7> kVisitRightAligned = {false, false, false, false, true, false, false};

std::array<std::string_view, 3> Totals(const AnalysisResult& result) {
    return {result.totalVisitors, result.totalPages, result.totalKB};
}

std::array<std::string_view, 5> Cells(const VisitorRow& row) {
    return {row.host, row.visits, row.pages, row.bytes, row.firstVisit};
}

std::array<std::string_view, 7> Cells(const VisitRecord& visit) {
    return {visit.date, visit.cmd, visit.request, visit.httpver, visit.httpcode, visit.referrer, visit.agent};
}

// Whether the code point at `text[i]` (valid UTF-8) is one a terminal would
// obey rather than show, and its length: C0 controls (tab included), DEL,
// the C1 controls U+0080..U+009F (U+009B is a control sequence introducer on
// some terminals) and the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069), which reorder what follows them.
std::size_t ControlLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    const unsigned b0 = byte(i);
    if (b0 < 0x20 || b0 == 0x7F) return 1;
    const unsigned b1 = byte(i + 1);
    if (b0 == 0xC2 && b1 >= 0x80 && b1 <= 0x9F) return 2;
    if (b0 == 0xD8 && b1 == 0x9C) return 2;
    if (b0 == 0xE2) {
        const unsigned b2 = byte(i + 2);
        if (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) return 3;
        if (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return 3;
    }
    return 0;
}

// The text with every such control shown as \xhh, one group per byte, the
// form the XML log's own texts use for C0 controls.
std::string ShownOnTerminal(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = ControlLength(text, i);
        if (length == 0) {
            out.push_back(text[i++]);
            continue;
        }
        for (std::size_t k = 0; k < length; ++k, ++i) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[i]));
            out.append(escape);
        }
    }
    return out;
}

// The widest a table cell is shown, in terminal cells; a longer text is cut
// with an ellipsis, so that one hostile line cannot widen its column.
constexpr std::size_t kMaxCellWidth = 60;
constexpr std::string_view kEllipsis = "\u2026";

// Terminal cells of the code points of valid UTF-8, as the C library's
// Unicode tables count them (two for wide East Asian characters, none for
// combining marks), under the built-in C.UTF-8 locale of the calling thread
// only; one per code point where that locale is missing.
class CellWidths {
public:
    CellWidths() : m_locale(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
        if (m_locale != locale_t{}) m_previous = ::uselocale(m_locale);
    }
    ~CellWidths() {
        if (m_locale == locale_t{}) return;
        ::uselocale(m_previous);
        ::freelocale(m_locale);
    }
    CellWidths(const CellWidths&) = delete;
    CellWidths& operator=(const CellWidths&) = delete;

    // The code point at `text[i]` and its length in bytes (1 for a byte
    // that starts no valid sequence), and the cells it takes.
    std::size_t Next(std::string_view text, std::size_t i, std::size_t& cells) const {
        char32_t code = 0;
        const std::size_t length = Decode(text, i, code);
        const int width = m_locale == locale_t{} || length == 0 ? 1 : ::wcwidth(static_cast<wchar_t>(code));
        cells = width < 0 ? 1 : static_cast<std::size_t>(width);
        return length == 0 ? 1 : length;
    }

    std::size_t Of(std::string_view text) const {
        std::size_t total = 0;
        for (std::size_t i = 0, cells = 0; i < text.size(); total += cells) i += Next(text, i, cells);
        return total;
    }

    // `text` cut to at most kMaxCellWidth cells, the last of them an
    // ellipsis when anything was cut.
    std::string Fitted(std::string text) const {
        if (Of(text) <= kMaxCellWidth) return text;
        std::size_t used = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t cells = 0;
            const std::size_t length = Next(text, i, cells);
            if (used + cells > kMaxCellWidth - 1) break;
            used += cells;
            i += length;
        }
        text.resize(i);
        text.append(kEllipsis);
        return text;
    }

private:
    // 0 when no valid sequence starts at `i`.
    static std::size_t Decode(std::string_view text, std::size_t i, char32_t& code) {
        const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
        const unsigned b0 = byte(i);
        std::size_t length = 0;
        if (b0 < 0x80) {
            code = b0;
            return 1;
        }
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            code = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            code = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            code = b0 & 0x07;
        } else {
            return 0;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned b = byte(i + k);
            if ((b & 0xC0) != 0x80) return 0;
            code = (code << 6) | (b & 0x3F);
        }
        return code > 0x10FFFF ? 0 : length;
    }

    locale_t m_locale;
    locale_t m_previous = locale_t{};
};

void AppendPadded(std::string& out, std::string_view text, std::size_t width, bool right, const CellWidths& cells) {
    std::size_t pad = width - std::min(width, cells.Of(text));
    if (right) out.append(pad, ' ');
    out.append(text);
    if (!right) out.append(pad, ' ');
}

// An aligned table: a heading row, then one row per item; every cell made
// safe to show on a terminal.
// Every cell at most kMaxCellWidth terminal cells wide.
template <std::size_t N, typename Items>
void AppendAlignedTable(std::string& out, const std::array<std::string_view, N>& headings,
                        const std::array<bool, N>& rightAligned, const Items& items, const CellWidths& measure) {
    std::vector<std::array<std::string, N>> shown;
    shown.reserve(items.size());
    std::array<std::size_t, N> widths{};
    for (std::size_t c = 0; c < N; ++c) widths[c] = measure.Of(headings[c]);
    for (const auto& item : items) {
        const auto cells = Cells(item);
        auto& row = shown.emplace_back();
        for (std::size_t c = 0; c < N; ++c) {
            row[c] = measure.Fitted(ShownOnTerminal(cells[c]));
            widths[c] = std::max(widths[c], measure.Of(row[c]));
        }
    }
    auto appendRow = [&](const auto& cells) {
        for (std::size_t c = 0; c < N; ++c) {
            if (c > 0) out.append("  ");
            const bool last = c + 1 == N;
            // The last column is not padded, so lines carry no trailing blanks.
            AppendPadded(out, cells[c], last ? 0 : widths[c], rightAligned[c], measure);
        }
        out.push_back('\n');
    };
    appendRow(headings);
    for (const auto& row : shown) appendRow(row);
}

// Distinct `host` texts among the rows: the number of visitors, where
// totalvisitors counts visits.
std::size_t DistinctHosts(const std::vector<VisitorRow>& rows) {
    std::unordered_set<std::string_view> hosts;
    hosts.reserve(rows.size());
    for (const auto& row : rows) hosts.insert(row.host);
    return hosts.size();
}

std::string FormatTable(const AnalysisResult& result) {
    const CellWidths measure;
    std::string out;
    std::size_t labelWidth = 0;
    for (auto heading : kTotalHeadings) labelWidth = std::max(labelWidth, heading.size() + 1);
    auto totals = Totals(result);
    for (std::size_t i = 0; i < totals.size(); ++i) {
        AppendPadded(out, std::string(kTotalHeadings[i]) + ":", labelWidth + 1, false, measure);
        out.append(measure.Fitted(ShownOnTerminal(totals[i])));
        // Total Visitors counts visits, as the window's label does; how many
        // visitors there are is said beside it.
        if (i == 0) out.append(" (" + std::to_string(DistinctHosts(result.rows)) + " distinct)");
        out.push_back('\n');
    }
    out.push_back('\n');
    AppendAlignedTable(out, kVisitorColumnHeadings, kRightAligned, result.rows, measure);
    return out;
}

void AppendCsvField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

template <std::size_t N>
void AppendDelimitedRow(std::string& out, const std::array<std::string_view, N>& cells, AnalysisFormat format) {
    const bool csv = format == AnalysisFormat::Csv;
    for (std::size_t c = 0; c < N; ++c) {
        if (c > 0) out.push_back(csv ? ',' : '\t');
        if (csv) {
            AppendCsvField(out, cells[c]);
        } else {
            AppendTsvField(out, cells[c]);
        }
    }
    out.append(csv ? "\r\n" : "\n");
}

// One table: the heading row, then one row per item.
template <std::size_t N, typename Items>
std::string FormatDelimited(const std::array<std::string_view, N>& headings, const Items& items,
                            AnalysisFormat format) {
    std::string out;
    AppendDelimitedRow(out, headings, format);
    for (const auto& item : items) AppendDelimitedRow(out, Cells(item), format);
    return out;
}

// A JSON integer: an optional minus, then 0 or digits without a leading zero.
bool IsJsonInteger(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out.append(escape);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

void AppendJsonValue(std::string& out, std::string_view text) {
    if (IsJsonInteger(text)) {
        out.append(text);
    } else {
        AppendJsonString(out, text);
    }
}

struct JsonMember {
    std::string_view key;
    std::string_view value;
    bool numeric;  // written as a number when it is a decimal integer
};

void AppendJsonMembers(std::string& out, std::initializer_list<JsonMember> members, std::string_view separator) {
    bool first = true;
    for (const auto& member : members) {
        if (!first) out.append(separator);
        first = false;
        AppendJsonString(out, member.key);
        out.append(": ");
        if (member.numeric) {
            AppendJsonValue(out, member.value);
        } else {
            AppendJsonString(out, member.value);
        }
    }
}

std::string FormatJson(const AnalysisResult& result) {
    std::string out = "{\n  ";
    const std::string distinct = std::to_string(DistinctHosts(result.rows));
    AppendJsonMembers(out,
                      {{"totalvisitors", result.totalVisitors, true},
                       {"distinctvisitors", distinct, true},
                       {"totalpages", result.totalPages, true},
                       {"totalKB", result.totalKB, true}},
                      ",\n  ");
    out.append(",\n  \"visitors\": [");
    bool first = true;
    for (const auto& row : result.rows) {
        out.append(first ? "\n    {" : ",\n    {");
        first = false;
        AppendJsonMembers(out,
                          {{"host", row.host, false},
                           {"visits", row.visits, true},
                           {"pages", row.pages, true},
                           {"bytes", row.bytes, true},
                           {"firstVisit", row.firstVisit, false}},
                          ", ");
        out.push_back('}');
    }
    out.append(first ? "]\n}\n" : "\n  ]\n}\n");
    return out;
}

}  // namespace

std::optional<AnalysisFormat> ParseAnalysisFormat(std::string_view name) {
    if (name == "table") return AnalysisFormat::Table;
    if (name == "tsv") return AnalysisFormat::Tsv;
    if (name == "csv") return AnalysisFormat::Csv;
    if (name == "json") return AnalysisFormat::Json;
    return std::nullopt;
}

std::string FormatAnalysis(const AnalysisResult& result, AnalysisFormat format) {
    switch (format) {
        case AnalysisFormat::Table: return FormatTable(result);
        case AnalysisFormat::Tsv:
        case AnalysisFormat::Csv: return FormatDelimited(kVisitorColumnHeadings, result.rows, format);
        case AnalysisFormat::Json: return FormatJson(result);
    }
    return {};
}

std::string FormatVisits(std::string_view host, const std::vector<VisitRecord>& visits, AnalysisFormat format) {
    switch (format) {
        case AnalysisFormat::Table: {
            std::string out;
            AppendAlignedTable(out, kVisitColumnHeadings, kVisitRightAligned, visits, CellWidths());
            return out;
        }
        case AnalysisFormat::Tsv:
        case AnalysisFormat::Csv: return FormatDelimited(kVisitColumnHeadings, visits, format);
        case AnalysisFormat::Json: break;
    }
    std::string out = "{\n  ";
    AppendJsonMembers(out, {{"host", host, false}}, "");
    out.append(",\n  \"visits\": [");
    bool first = true;
    for (const auto& visit : visits) {
        out.append(first ? "\n    {" : ",\n    {");
        first = false;
        AppendJsonMembers(out,
                          {{"date", visit.date, false},
                           {"cmd", visit.cmd, false},
                           {"request", visit.request, false},
                           {"httpver", visit.httpver, false},
                           {"httpcode", visit.httpcode, true},
                           {"referrer", visit.referrer, false},
                           {"agent", visit.agent, false}},
                          ", ");
        out.push_back('}');
    }
    out.append(first ? "]\n}\n" : "\n  ]\n}\n");
    return out;
}

}  // namespace corvantis
