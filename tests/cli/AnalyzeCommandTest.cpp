// `corvantis analyze` end to end: one visitor's visits, standard input,
// files that are not regular, one-table CSV, text made safe for a terminal.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace corvantis {
namespace {

const std::string kExe = CORVANTIS_EXE;
const std::string kData = CORVANTIS_TEST_DATA_DIR;

struct ShellRun {
    int status = -1;
    std::string out;
    std::string err;
};

class AnalyzeCommand : public ::testing::Test {
protected:
    AnalyzeCommand() { std::filesystem::copy_file(kData + "/sample.xml", dir.File("sample.xml")); }

    // `shell` runs in the scratch folder with the program as $C.
    ShellRun Shell(const std::string& shell) {
        const std::string command =
            "cd '" + dir.Path().string() + "' && C='" + kExe + "' && { " + shell + "; } >stdout 2>stderr";
        ShellRun run;
        const int raw = std::system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = test::ReadFile(dir.File("stdout"));
        run.err = test::ReadFile(dir.File("stderr"));
        return run;
    }
    std::string Golden(const std::string& name) { return test::ReadFile(kData + "/" + name); }

    test::TempDir dir;
};

TEST_F(AnalyzeCommand, ShowsOneVisitorsVisitsInEachFormat) {
    struct Case {
        const char* shell;
        const char* golden;
    };
    const Case cases[] = {
        {"$C analyze --visitor=203.0.113.5 sample.xml", "sample.visitor.table.txt"},
        {"$C analyze --visitor 203.0.113.5 --format=tsv sample.xml", "sample.visitor.tsv"},
        {"$C analyze sample.xml --format=csv --visitor=203.0.113.5", "sample.visitor.csv"},
        {"$C analyze -fjson --visitor=203.0.113.5 sample.xml", "sample.visitor.json"},
        // Standard input for the whole analysis.
        {"$C analyze - <sample.xml", "sample.table.txt"},
        {"cat sample.xml | $C analyze --format=json -", "sample.json"},
        // --quiet as convert takes it; analyze has nothing more to leave out.
        {"$C analyze --quiet sample.xml", "sample.table.txt"},
        {"$C analyze -q --format=tsv sample.xml", "sample.tsv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        const ShellRun run = Shell(c.shell);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, Golden(c.golden));
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(AnalyzeCommand, RefusesWhatItCannotReadWithAClearMessage) {
    ASSERT_EQ(::mkfifo(dir.File("pipe.xml").c_str(), 0600), 0);
    // Files that are no XML log: the program's own words come first, and
    // libxml2 prints nothing of its own (it would, for input it cannot
    // convert from the declared encoding).
    test::WriteFile(dir.File("program"), std::string("\x7f"
                                                     "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0",
                                                     18));
    test::WriteFile(dir.File("sjis.xml"), "<?xml version='1.0' encoding='Shift_JIS'?>\x81\xff\xff<a/>");
    test::WriteFile(dir.File("cut.xml"), "<dataroot totalvisitors='1'>\n<visitor host='a'>");
    struct Case {
        const char* shell;
        int status;
        const char* err;
    };
    const Case cases[] = {
        // A FIFO with no writer: refused at once instead of waiting forever.
        {"$C analyze pipe.xml", 1, "corvantis: pipe.xml: not a regular file\n"},
        {"$C analyze --visitor=x pipe.xml", 1, "corvantis: pipe.xml: not a regular file\n"},
        {"$C analyze --visitor=10.9.9.9 sample.xml", 1, "corvantis: sample.xml: no visitor with the host '10.9.9.9'\n"},
        {"$C analyze --visitor=203.0.113.5 - <sample.xml", 2,
         "corvantis: --visitor needs an XMLLOG file; it cannot read standard input\n"
         "Try 'corvantis --help' for more information.\n"},
        {"$C analyze - </dev/null", 1, "corvantis: standard input: not an XML log: the document is empty\n"},
        {"$C analyze program", 1, "corvantis: program: not an XML log: Document is empty at line 1, column 1\n"},
        {"$C analyze sjis.xml", 1,
         "corvantis: sjis.xml: not an XML log: input conversion failed due to input error, bytes 0x81 0xFF 0xFF "
         "0x3C at line 1, column 43\n"},
        {"$C analyze --visitor=a sjis.xml", 1,
         "corvantis: sjis.xml: not an XML log: input conversion failed due to input error, bytes 0x81 0xFF 0xFF "
         "0x3C at line 1, column 43\n"},
        {"$C analyze cut.xml", 1,
         "corvantis: cut.xml: damaged XML log: the document ends inside an element at line 2, column 19\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        const ShellRun run = Shell(c.shell);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

// Every CSV and TSV reader takes the output as one table: Python's csv
// module reads it back with every row as long as the heading row, and the
// cells come back as the attributes hold them, commas, quotes and line
// ends included.
TEST_F(AnalyzeCommand, CsvAndTsvHoldOneTableThatReadersTakeBack) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
    test::WriteFile(dir.File("odd.xml"),
                    "<dataroot totalvisitors='2'><visitor host='a,b' visits='1' pages='2' bytes='-3'>"
                    "<visits><visit date='say \"hi\"&#10;x'><referrer>=1+2</referrer></visit></visits></visitor>"
                    "<visitor host='tab&#9;here'/></dataroot>");
    const std::string check =
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline=''), dialect=sys.argv[2]))\n"
        "assert len(set(map(len, rows))) == 1, rows\n"
        "print(len(rows), len(rows[0]), repr(rows[1][0]), repr(rows[-1][0]))\n";
    test::WriteFile(dir.File("check.py"), check);
    struct Case {
        const char* shell;
        const char* printed;
    };
    const Case cases[] = {
        {"$C analyze --format=csv sample.xml >t && python3 check.py t excel", "6 5 '192.0.2.10' '192.0.2.77'\n"},
        {"$C analyze --format=tsv sample.xml >t && python3 check.py t excel-tab", "6 5 '192.0.2.10' '192.0.2.77'\n"},
        {"$C analyze --format=csv odd.xml >t && python3 check.py t excel", "3 5 'a,b' 'tab\\there'\n"},
        {"$C analyze --format=csv --visitor=a,b odd.xml >t && python3 check.py t excel",
         "2 7 'say \"hi\"\\\\x0ax' 'say \"hi\"\\\\x0ax'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        const ShellRun run = Shell(c.shell);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.printed);
    }
}

// A host or date can hold any text a log held; on a terminal the table shows
// controls as \xhh instead of letting them act.
TEST_F(AnalyzeCommand, TableShowsControlAndBidiCharactersEscaped) {
    test::WriteFile(dir.File("hostile.xml"),
                    "<dataroot totalKB='\xc2\x9b"
                    "31m'><visitor host='evil\xe2\x80\xaegpj.exe' visits='1'>"
                    "<visits><visit date='a&#9;b\xc2\x85\x7f'><agent>x\xe2\x81\xa6y\xd8\x9c\xe2\x80\x8f</agent>"
                    "</visit></visits></visitor><visitor host='caf\xc3\xa9 \xe2\x82\xac'/></dataroot>");
    ShellRun run = Shell("$C analyze hostile.xml");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Total KB:       \\xc2\\x9b31m\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("evil\\xe2\\x80\\xaegpj.exe"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("a\\x09b\\xc2\\x85\\x7f"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("caf\xc3\xa9 \xe2\x82\xac"), std::string::npos) << run.out;  // ordinary text stays
    run = Shell("$C analyze --visitor=evil\xe2\x80\xaegpj.exe hostile.xml");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("x\\xe2\\x81\\xa6y\\xd8\\x9c\\xe2\\x80\\x8f"), std::string::npos) << run.out;
    // Machine formats keep the text as it is.
    run = Shell("$C analyze --format=tsv hostile.xml");
    EXPECT_NE(run.out.find("evil\xe2\x80\xaegpj.exe"), std::string::npos) << run.out;
}

// A compressed XML log (as `convert ... - | gzip` makes one) is analysed as
// the plain one, by its content: from a file, with --visitor, and from
// standard input, in each of the four formats convert reads.
TEST_F(AnalyzeCommand, ReadsCompressedXmlLogsByTheirContent) {
    struct Case {
        const char* tool;
        const char* name;
    };
    const Case cases[] = {{"gzip", "log.xml.gz"},
                          {"bzip2", "log.xml.bz2"},
                          {"xz", "log.xml.xz"},
                          {"zstd -q", "log.zst"},
                          {"gzip", "log"}};
    const char* ci = std::getenv("CI");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = std::string(c.tool).substr(0, std::string(c.tool).find(' '));
        if (Shell("command -v " + program).status != 0) {
            if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << program << " is not installed";
            continue;
        }
        ASSERT_EQ(Shell(std::string(c.tool) + " -c sample.xml >" + c.name).status, 0);
        const struct {
            std::string shell;
            const char* golden;
        } runs[] = {
            {std::string("$C analyze ") + c.name, "sample.table.txt"},
            {std::string("$C analyze --format=json ") + c.name, "sample.json"},
            {std::string("$C analyze --visitor=203.0.113.5 --format=tsv ") + c.name, "sample.visitor.tsv"},
            {std::string("$C analyze --format=csv - <") + c.name, "sample.csv"},
        };
        for (const auto& run : runs) {
            SCOPED_TRACE(run.shell);
            const ShellRun result = Shell(run.shell);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.out, Golden(run.golden));
            EXPECT_EQ(result.err, "");
        }
    }
    // Corrupt compressed data is a read error naming the file.
    test::WriteFile(dir.File("broken.xml.gz"), std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03garbage", 17));
    const ShellRun run = Shell("$C analyze broken.xml.gz");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("corvantis: broken.xml.gz: invalid gzip data: ", 0), 0u) << run.err;
}

// Table columns are as wide as their widest cell in terminal cells (two for
// a wide character, none for a combining mark), and a cell wider than 60
// cells is cut with an ellipsis; the machine formats keep the text whole.
TEST_F(AnalyzeCommand, TableCountsTerminalCellsAndCutsLongCells) {
    const auto repeat = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    const std::string wide = "\xe5\xae\xbd";      // U+5BBD, two cells
    const std::string combined = "e\xcc\x81";     // e and U+0301, one cell
    const std::string ellipsis = "\xe2\x80\xa6";  // U+2026
    struct Case {
        std::string host;
        std::string shown;  // the host cell as the table shows it
        std::size_t cells;  // its width in terminal cells
    };
    const Case cases[] = {
        {"ab", "ab", 2},
        {repeat(wide, 6), repeat(wide, 6), 12},
        {repeat(combined, 12), repeat(combined, 12), 12},
        {repeat("a", 60), repeat("a", 60), 60},
        {repeat("a", 200), repeat("a", 59) + ellipsis, 60},
        {repeat(wide, 30), repeat(wide, 30), 60},
        {repeat(wide, 31), repeat(wide, 29) + ellipsis, 59},
        {repeat(combined, 70), repeat(combined, 59) + ellipsis, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        test::WriteFile(dir.File("one.xml"), "<dataroot totalvisitors='1'><visitor host='" + c.host +
                                                 "' visits='1' pages='1' bytes='1'/></dataroot>");
        ShellRun run = Shell("$C analyze one.xml");
        ASSERT_EQ(run.status, 0) << run.err;
        // Totals, a blank line, the headings, then the row: the host padded
        // to the column ("IP address" is ten cells), two blanks, Visits
        // right-aligned in its six cells.
        const std::size_t rowAt = run.out.find("\n", run.out.find("IP address")) + 1;
        const std::string expected =
            c.shown + std::string(std::max<std::size_t>(c.cells, 10) - c.cells, ' ') + "       1";
        EXPECT_EQ(run.out.substr(rowAt, expected.size()), expected) << run.out;
        for (const char* format : {"csv", "tsv", "json"}) {
            run = Shell(std::string("$C analyze --format=") + format + " one.xml");
            EXPECT_NE(run.out.find(c.host), std::string::npos) << format;
        }
    }
}

// --iso-dates writes dates in ISO 8601 in every format, for the visitor
// table and one visitor's visits; a text that is no log date stays as the
// log holds it. Beside Total Visitors (visits), the table says how many
// distinct visitors there are.
TEST_F(AnalyzeCommand, IsoDatesInEveryFormatAndDistinctVisitorsBesideTheTotal) {
    test::WriteFile(dir.File("dates.xml"),
                    "<dataroot totalvisitors='4'>"
                    "<visitor host='a' visits='1'><visits><visit date='11/Dec/2026:09:44:00 -0330'/>"
                    "<visit date='01/Jan/2000:00:00:00 -0000'/></visits></visitor>"
                    "<visitor host='b' visits='1'><visits><visit date='yesterday'/></visits></visitor>"
                    "<visitor host='a' visits='2'><visits><visit date='29/Feb/2024:23:59:59 +0545'/></visits>"
                    "</visitor></dataroot>");
    struct Case {
        const char* shell;
        std::vector<const char*> shows;
    };
    const Case cases[] = {
        {"$C analyze --iso-dates dates.xml",
         {"Total Visitors: 4 (2 distinct)\n", "2026-12-11T09:44:00-03:30", "yesterday", "2024-02-29T23:59:59+05:45"}},
        {"$C analyze --iso-dates --format=csv dates.xml", {"a,1,,,2026-12-11T09:44:00-03:30\r\n", "b,1,,,yesterday"}},
        {"$C analyze --iso-dates --format=tsv dates.xml", {"a\t1\t\t\t2026-12-11T09:44:00-03:30\n"}},
        {"$C analyze --iso-dates --format=json dates.xml",
         {"\"firstVisit\": \"2026-12-11T09:44:00-03:30\"", "\"distinctvisitors\": 2"}},
        {"$C analyze --iso-dates --visitor=a dates.xml", {"2026-12-11T09:44:00-03:30", "2000-01-01T00:00:00-00:00"}},
        {"$C analyze --iso-dates --visitor=a --format=csv dates.xml", {"2000-01-01T00:00:00-00:00,"}},
        {"$C analyze --iso-dates --visitor=a --format=json dates.xml", {"\"date\": \"2000-01-01T00:00:00-00:00\""}},
        // Without the option the dates stay as the log writes them.
        {"$C analyze --format=csv dates.xml", {"a,1,,,11/Dec/2026:09:44:00 -0330\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell);
        const ShellRun run = Shell(c.shell);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const char* text : c.shows) EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
}

// JSON carries any text a log held: a reader takes back exactly the host and
// date the analysis read, quotes, backslashes, tabs and non-ASCII included.
TEST_F(AnalyzeCommand, JsonReadersTakeBackEveryText) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
    test::WriteFile(dir.File("odd.xml"),
                    "<dataroot totalvisitors='1'><visitor host='q\"b\\s&#9;t' visits='1'>"
                    "<visits><visit date='d&#10;\xc3\xa9\xe2\x80\xae'/></visits></visitor></dataroot>");
    test::WriteFile(dir.File("check.py"),
                    "import json, sys\n"
                    "row = json.load(open(sys.argv[1], encoding='utf-8'))['visitors'][0]\n"
                    "print(ascii(row['host']), ascii(row['firstVisit']))\n");
    const ShellRun run = Shell("$C analyze --format=json odd.xml >t && python3 check.py t");
    EXPECT_EQ(run.status, 0) << run.err;
    // The tab stays a tab; a line feed reads back as the log's \x0a text.
    EXPECT_EQ(run.out, "'q\"b\\\\s\\tt' 'd\\\\x0a\\xe9\\u202e'\n");
}

}  // namespace
}  // namespace corvantis
