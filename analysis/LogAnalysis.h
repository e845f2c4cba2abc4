#pragma once
// Reading an XML log back: the three totals and one row per visitor.

#include <string>
#include <vector>

#include "xml/XmlCursor.h"

namespace corvantis {

struct VisitorRow {
    std::string host;        // visitor@host
    std::string visits;      // visitor@visits
    std::string pages;       // visitor@pages
    std::string bytes;       // visitor@bytes
    std::string firstVisit;  // date of the first visit, empty when there is none
};

struct AnalysisResult {
    bool loaded = false;   // false: the file did not load; `error` says why
    bool hasRoot = false;  // false: no dataroot at the top; totals untouched
    std::string error;  // names the file and the reason
    std::string totalVisitors;
    std::string totalPages;
    std::string totalKB;
    std::vector<VisitorRow> rows;  // in document order
};

// Loads `path` into `cursor` and reads it. Texts are exactly the attributes'
// texts (empty when missing). Never throws for a bad file.
AnalysisResult AnalyzeXmlLog(CXmlCursor& cursor, const std::string& path);

}  // namespace corvantis
