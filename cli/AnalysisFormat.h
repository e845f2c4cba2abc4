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

// The three totals, then one row per visitor in document order. TSV and CSV
// hold two tables (the totals, then the visitors), each with a heading row,
// separated by an empty line. JSON writes an attribute text that is a decimal
// integer as a number, anything else as a string.
std::string FormatAnalysis(const AnalysisResult& result, AnalysisFormat format);

}  // namespace corvantis
