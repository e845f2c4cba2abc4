#include "cli/AnalysisFormat.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "analysis/TsvText.h"

namespace corvantis {
namespace {

constexpr std::array<std::string_view, 3> kTotalHeadings = {"Total Visitors", "Total Pages",
                                                            "Total KB"};
constexpr std::array<std::string_view, 5> kColumnHeadings = {
    "IP address", "Visits", "Page Views", "Bytes transfered", "First Visit"};
constexpr std::array<bool, 5> kRightAligned = {false, true, true, true, false};

std::array<std::string_view, 3> Totals(const AnalysisResult& result) {
    return {result.totalVisitors, result.totalPages, result.totalKB};
}

std::array<std::string_view, 5> Cells(const VisitorRow& row) {
    return {row.host, row.visits, row.pages, row.bytes, row.firstVisit};
}

// Columns a text takes on a terminal: one per UTF-8 code point.
std::size_t DisplayWidth(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void AppendPadded(std::string& out, std::string_view text, std::size_t width, bool right) {
    std::size_t pad = width - std::min(width, DisplayWidth(text));
    if (right) out.append(pad, ' ');
    out.append(text);
    if (!right) out.append(pad, ' ');
}

std::string FormatTable(const AnalysisResult& result) {
    std::string out;
    std::size_t labelWidth = 0;
    for (auto heading : kTotalHeadings) labelWidth = std::max(labelWidth, heading.size() + 1);
    auto totals = Totals(result);
    for (std::size_t i = 0; i < totals.size(); ++i) {
        AppendPadded(out, std::string(kTotalHeadings[i]) + ":", labelWidth + 1, false);
        out.append(totals[i]);
        out.push_back('\n');
    }
    out.push_back('\n');

    std::array<std::size_t, 5> widths{};
    for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = DisplayWidth(kColumnHeadings[c]);
    for (const auto& row : result.rows) {
        auto cells = Cells(row);
        for (std::size_t c = 0; c < widths.size(); ++c) {
            widths[c] = std::max(widths[c], DisplayWidth(cells[c]));
        }
    }
    auto appendRow = [&](const std::array<std::string_view, 5>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) out.append("  ");
            const bool last = c + 1 == cells.size();
            // The last column is not padded, so lines carry no trailing blanks.
            AppendPadded(out, cells[c], last ? 0 : widths[c], kRightAligned[c]);
        }
        out.push_back('\n');
    };
    appendRow(kColumnHeadings);
    for (const auto& row : result.rows) appendRow(Cells(row));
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
void AppendDelimitedRow(std::string& out, const std::array<std::string_view, N>& cells,
                        AnalysisFormat format) {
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

std::string FormatDelimited(const AnalysisResult& result, AnalysisFormat format) {
    std::string out;
    AppendDelimitedRow(out, kTotalHeadings, format);
    AppendDelimitedRow(out, Totals(result), format);
    out.append(format == AnalysisFormat::Csv ? "\r\n" : "\n");
    AppendDelimitedRow(out, kColumnHeadings, format);
    for (const auto& row : result.rows) AppendDelimitedRow(out, Cells(row), format);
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
    for (unsigned char c : text) {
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

void AppendJsonMembers(std::string& out, std::initializer_list<JsonMember> members,
                       std::string_view separator) {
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
    AppendJsonMembers(out,
                      {{"totalvisitors", result.totalVisitors, true},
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
        case AnalysisFormat::Csv: return FormatDelimited(result, format);
        case AnalysisFormat::Json: return FormatJson(result);
    }
    return {};
}

}  // namespace corvantis
