/*
 * Checks AnalyzeXmlLog, which reads an XML log file through a CXmlCursor into an AnalysisResult:
 * whether it loaded, whether its root is dataroot, the three totals from the root's attributes and
 * one row per visitor child. Each row copies the host, visits, pages and bytes attributes exactly
 * as written, plus the date of the first visit; missing attributes stay empty. Further tests cover
 * a missing file and one cursor used for two analyses.
 */
#include "analysis/LogAnalysis.h"

#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"

namespace corvantis {
namespace {

// The rows as "host|visits|pages|bytes|first;..." for one-line comparisons.
std::string RowsOf(const AnalysisResult& result) {
    // A visitor with only a host reads as "a||||": each missing attribute leaves an empty field
    // between bars.
    std::string out;
    for (const auto& row : result.rows) {
        if (!out.empty()) out += ";";
        out += row.host + "|" + row.visits + "|" + row.pages + "|" + row.bytes + "|" + row.firstVisit;
    }
    return out;
}

struct Case {
    const char* name;
    std::string xml;
    // False when the file is missing, empty or not well-formed.
    bool loaded;
    // True only when the document's root element is dataroot.
    bool hasRoot;
    std::string totals;  // "visitors/pages/KB"
    std::string rows;
};

TEST(LogAnalysis, ReadsTotalsAndRowsAsTheAttributesHoldThem) {
    // Its date attribute is what firstVisit is expected to hold.
    const std::string visit = "<visit date='31/Mar/2005:14:05:09 +0300'><cmd>GET</cmd></visit>";
    const Case cases[] = {
        {"the two-line example",
         "<dataroot vendor='Brelmot LLC.' totalvisitors='1' totalpages='2' totalKB='3'>"
         "<visitor host='10.1.2.3' visits='1' pages='2' bytes='3862'><visits>" +
             visit + "</visits><whois/></visitor></dataroot>",
         true, true, "1/2/3", "10.1.2.3|1|2|3862|31/Mar/2005:14:05:09 +0300"},
        {"only the first visit's date, visits as written",
         "<dataroot totalvisitors='3'><visitor host='a' visits='7'><visits><visit date='d1'/><visit date='d2'/>"
         "</visits></visitor></dataroot>",
         true, true, "3//", "a|7|||d1"},
        {"texts are not reformatted", "<dataroot totalKB=' 0012kb'><visitor host='a' bytes='1,000'/></dataroot>", true,
         true, "// 0012kb", "a|||1,000|"},
        {"no visitors", "<dataroot totalvisitors='0' totalpages='0' totalKB='0'/>", true, true, "0/0/0", ""},
        {"visitor without visits element",
         "<dataroot><visitor host='a'/><visitor host='b'><whois/></visitor></dataroot>", true, true, "//",
         "a||||;b||||"},
        {"visits element without visit", "<dataroot><visitor host='a'><visits/></visitor></dataroot>", true, true, "//",
         "a||||"},
        {"visit found after other elements",
         "<dataroot><visitor host='a'><whois/><visits><x/><visit date='d'/></visits></visitor></dataroot>", true, true,
         "//", "a||||d"},
        {"other children of dataroot passed over",
         "<dataroot><note/><visitor host='a'/><!-- c --><other host='x'/><visitor host='b'/></dataroot>", true, true,
         "//", "a||||;b||||"},
        {"another kind of document", "<html><body/></html>", true, false, "//", ""},
        {"not well-formed", "<dataroot><visitor></dataroot>", false, false, "//", ""},
        {"empty file", "", false, false, "//", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::WriteFile(dir.File("log.xml"), c.xml);
        CXmlCursor cursor;
        // Each case gets its own directory, file and fresh cursor.
        AnalysisResult result = AnalyzeXmlLog(cursor, dir.File("log.xml"));
        EXPECT_EQ(result.loaded, c.loaded);
        EXPECT_EQ(result.hasRoot, c.hasRoot);
        EXPECT_EQ(result.totalVisitors + "/" + result.totalPages + "/" + result.totalKB, c.totals);
        EXPECT_EQ(RowsOf(result), c.rows);
        // An error is expected exactly when there is no dataroot root, so a well-formed document
        // of another kind also reports one.
        EXPECT_EQ(result.error.empty(), c.hasRoot) << result.error;
    }
}

TEST(LogAnalysis, MissingFileIsNotLoadedAndSaysWhy) {
    CXmlCursor cursor;
    AnalysisResult result = AnalyzeXmlLog(cursor, "/nonexistent/log.xml");
    EXPECT_FALSE(result.loaded);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(result.rows.empty());
}

TEST(LogAnalysis, SecondAnalysisStartsAfresh) {
    test::TempDir dir;
    test::WriteFile(dir.File("log.xml"), "<dataroot><visitor host='a'/><visitor host='b'/></dataroot>");
    CXmlCursor cursor;
    AnalyzeXmlLog(cursor, dir.File("log.xml"));
    // Two rows, not four: rows from the first analysis must not carry over into the second on the
    // same cursor.
    EXPECT_EQ(AnalyzeXmlLog(cursor, dir.File("log.xml")).rows.size(), 2u);
}

}  // namespace
}  // namespace corvantis
