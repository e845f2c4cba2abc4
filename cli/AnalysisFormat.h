#pragma once
// Writing an analysis for people (an aligned table) or for programs (TSV, CSV
// after RFC 4180, JSON).

#include <optional>
#include <string>
#include <string_view>

#include "analysis/LogAnalysis.h"

namespace corvantis {

enum class AnalysisFormat { Table, Tsv, Csv, Json };

// "table", "tsv", "csv" or "json"; nullopt for anything else.
std::optional<AnalysisFormat> ParseAnalysisFormat(std::string_view name);

// The table format: the three totals (beside Total Visitors, which counts
// visits, the number of distinct visitors), then the visitor table, aligned
// in terminal cells (wide characters take two, combining marks none), with
// control and bidirectional characters shown as \xhh so that a hostile text
// cannot steer the terminal, and every cell cut to 60 cells with an ellipsis
// so that one hostile line cannot stretch a column. The other formats keep
// every text whole. TSV and CSV: the visitor table alone, one
// heading row (the window's headings), so that any CSV reader takes it; the
// totals are in table and json. JSON: the totals, the number of distinct
// visitors (hosts; totalvisitors counts visits), then the rows; an attribute
// text that is a decimal integer is written as a number, anything else as a
// string.
//
// CSV and TSV cells hold the texts exactly; cells that begin with = + - @
// are not altered for spreadsheets, because a counter may legitimately read
// "-1" and every program reading the file must get the texts back as they
// are. (A spreadsheet user imports the columns as text.)
std::string FormatAnalysis(const AnalysisResult& result, AnalysisFormat format);

// One visitor's visits: a table with the visit headings (table, tsv, csv),
// or {"host": ..., "visits": [...]} with the XML log's names as keys (json).
std::string FormatVisits(std::string_view host, const std::vector<VisitRecord>& visits, AnalysisFormat format);

}  // namespace corvantis
