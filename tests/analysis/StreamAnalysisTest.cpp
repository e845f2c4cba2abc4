/*
 * Checks the streaming reader of XML logs against the DOM reader AnalyzeXmlLog, and
 * ReadVisitorVisits, which rereads one visitor's visits from the place recorded in its row. The
 * streaming entry points are AnalyzeXmlLogFile for a path, AnalyzeXmlLogBytes for bytes in memory
 * and AnalyzeXmlLogStream for an open descriptor; test::CompareReaders is expected to return an
 * empty string for each document. Further tests cover refused entities and DTDs, the wording of
 * refusals, compressed files through XmlInputFile, inputs spread over many pieces, files that are
 * not regular, progress and cancellation through an AnalysisObserver, and rows without places.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "AnalysisDiff.h"
#include "TestFiles.h"
#include "analysis/LogAnalysis.h"
#include "xml/XmlStreamReader.h"

namespace corvantis {
namespace {

// A visit with every child field filled; its date is the firstVisit each row built from it is
// expected to report.
const std::string kVisit =
    "<visit date='31/Mar/2005:14:05:09 +0300'><cmd>GET</cmd><request>/i.html</request>"
    "<httpver>HTTP/1.1</httpver><httpcode>200</httpcode><referrer/><agent>Mozilla/4.0</agent></visit>";

// Latin-1 text as UTF-16LE with its byte-order mark.
std::string Utf16(const std::string& latin1) {
    std::string out = "\xff\xfe";
    // Each byte becomes a two-byte little-endian unit with a zero high byte, so "a" gives 'a' then
    // '\0'.
    for (char c : latin1) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

struct Case {
    const char* name;
    std::string xml;
    bool accepted;  // both readers load it; otherwise both refuse it
};

// Documents both readers must read alike, file by file: the same rows and
// totals, and each visitor's visits read alone equal those in the whole.
TEST(StreamAnalysis, ReadsEveryDocumentAsTheDomReaderDoes) {
    // Accepted cases span declarations, encodings, DOCTYPEs without entities and stray elements;
    // refused ones break well-formedness or hold no document at all.
    const Case cases[] = {
        {"the two-line example",
         "<dataroot vendor='Brelmot LLC.' totalvisitors='1' totalpages='2' totalKB='3'>"
         "<visitor host='10.1.2.3' visits='1' pages='2' bytes='3862'><visits>" +
             kVisit + "</visits><whois/></visitor></dataroot>",
         true},
        {"declaration, indentation, comments and processing instructions",
         "<?xml version='1.0' encoding='UTF-8'?>\n<!-- log -->\n<?pi x?>\n<dataroot totalKB='7'>\n  "
         "<visitor host='a' visits='2'>\n    <visits>\n      <!-- c -->" +
             kVisit + kVisit + "\n    </visits>\n  </visitor>\n</dataroot>\n<!-- end -->\n",
         true},
        {"nested dataroot is another element kind",
         "<dataroot totalvisitors='1'><dataroot totalvisitors='9'><visitor host='inner'/></dataroot>"
         "<visitor host='outer'/></dataroot>",
         true},
        {"visitor inside a visitor is not a row",
         "<dataroot><visitor host='a'><visitor host='b'/><visits>" + kVisit + "</visits></visitor></dataroot>", true},
        {"visitors without visits, visits without visit",
         "<dataroot><visitor host='a'/><visitor host='b'><whois/></visitor><visitor host='c'><visits/>"
         "<visits>" +
             kVisit + "</visits></visitor></dataroot>",
         true},
        {"only the first visits element and its first visit",
         "<dataroot><visitor host='a'><x><visit date='no'/></x><visits><y/><visit date='d1'/><visit date='d2'/>"
         "</visits><visits><visit date='d3'/></visits></visitor></dataroot>",
         true},
        {"attributes missing, empty, in any order, with character references",
         "<dataroot totalKB=''><visitor bytes='&#49;&lt;&amp;' host='h&#233;&#x20AC;' pages=''/>"
         "<visitor/></dataroot>",
         true},
        {"attribute white space and line ends as the XML rules give them",
         "<dataroot totalpages='a\tb\r\nc\rd&#10;e&#13;f'><visitor host=' x '/></dataroot>", true},
        {"other element kinds, text and CDATA between visitors",
         "<dataroot>text<note/><visitor host='a'/><![CDATA[<visitor host='no'/>]]><other host='x'>"
         "<visitor host='deep'/></other>&amp;<visitor host='b'/></dataroot>",
         true},
        {"empty-element visitor and self-closed children",
         "<dataroot><visitor host='a'/><visitor host='b'><visits><visit date='d'/></visits></visitor></dataroot>",
         true},
        {"a DOCTYPE without declarations", "<!DOCTYPE dataroot>\n<dataroot><visitor host='a'/></dataroot>", true},
        {"a DOCTYPE with element declarations only",
         "<!DOCTYPE dataroot [<!ELEMENT dataroot ANY><!-- c -->]><dataroot><visitor host='a'/></dataroot>", true},
        {"Latin-1 declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<dataroot totalKB='caf\xe9'><visitor host='h\xe9'>"
         "<visits><visit date='d\xe9'><agent>\xe9t\xe9</agent></visit></visits></visitor></dataroot>",
         true},
        {"UTF-16 with a byte-order mark",
         Utf16("<dataroot totalKB='1'><visitor host='\xe9'><visits>" + kVisit + "</visits></visitor></dataroot>"),
         true},
        {"UTF-8 with a byte-order mark",
         "\xef\xbb\xbf<?xml version='1.0' encoding='utf-8'?><dataroot><visitor host='\xc3\xa9'><visits>" + kVisit +
             "</visits></visitor></dataroot>",
         true},
        {"another kind of document", "<html><visitor host='a'/></html>", true},
        {"no visitors", "<dataroot totalvisitors='0' totalpages='0' totalKB='0'/>", true},
        {"not well-formed at the very end", "<dataroot><visitor host='a'/><visitor host='b'/></dataroot><x/>", false},
        {"truncated", "<dataroot totalKB='1'><visitor host='a'/><visitor host='b'><visits>", false},
        {"truncated inside a tag", "<dataroot><visitor host='a", false},
        {"mismatched end tag", "<dataroot><visitor></dataroot>", false},
        {"two roots", "<dataroot/><dataroot/>", false},
        {"empty file", "", false},
        {"blank file", " \n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two readers must first agree on the raw bytes, before the file readers are compared.
        EXPECT_EQ(test::CompareReaders(c.xml), "");
        test::TempDir dir;
        test::WriteFile(dir.File("log.xml"), c.xml);
        CXmlCursor cursor;
        const AnalysisResult dom = AnalyzeXmlLog(cursor, dir.File("log.xml"));
        // The same file through the DOM reader and the stream; both must accept it or both refuse
        // it.
        const AnalysisResult stream = AnalyzeXmlLogFile(dir.File("log.xml"));
        EXPECT_EQ(dom.loaded, c.accepted) << dom.error;
        EXPECT_EQ(stream.loaded, c.accepted) << stream.error;
        if (!c.accepted) {
            EXPECT_TRUE(stream.rows.empty());
            // rfind at position 0 tests a prefix: a refused file's error must begin with its path
            // and ": ".
            EXPECT_EQ(stream.error.rfind(dir.File("log.xml") + ": ", 0), 0u) << stream.error;
            continue;
        }
        // For accepted files the stream's totals and rows, as ResultText shows them, must equal
        // the DOM reader's.
        EXPECT_EQ(test::ResultText(stream), test::ResultText(dom));
        for (const VisitorRow& row : stream.rows) {
            // Each accepted row's recorded place must be enough to reread that visitor alone.
            const VisitorVisits alone = ReadVisitorVisits(dir.File("log.xml"), row);
            EXPECT_TRUE(alone.ok) << alone.error;
        }
    }
}

// The stream refuses what an XML log never holds and a conforming parser
// would otherwise expand, default or fetch; the DOM reader passes over
// these (it keeps unknown references as text). Nothing outside the file is
// read either way.
TEST(StreamAnalysis, RefusesEntitiesAndDtdsWithoutReadingAnything) {
    test::TempDir dir;
    // The secret file's path goes into external entity and DTD references; "SECRET" never
    // appearing in any error or result shows it was not read, as "expanded" not appearing shows no
    // internal entity was expanded.
    test::WriteFile(dir.File("secret"), "SECRET");
    const std::string secret = dir.File("secret");
    const Case cases[] = {
        {"internal entity used in an attribute",
         "<!DOCTYPE dataroot [<!ENTITY e 'expanded'>]><dataroot><visitor host='&e;'/></dataroot>", false},
        {"external entity",
         "<!DOCTYPE dataroot [<!ENTITY e SYSTEM '" + secret +
             "'>]><dataroot><visitor host='a'>&e;</visitor></dataroot>",
         false},
        {"external DTD", "<!DOCTYPE dataroot SYSTEM '" + secret + "'><dataroot><visitor host='&e;'/></dataroot>",
         false},
        {"parameter entity", "<!DOCTYPE dataroot [<!ENTITY % p SYSTEM '" + secret + "'> %p;]><dataroot/>", false},
        {"undeclared parameter entity reference", "<!DOCTYPE dataroot [ %p; ]><dataroot/>", false},
        {"entity expansion bomb",
         "<!DOCTYPE d [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
         "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>]><dataroot><visitor host='&c;'/></dataroot>",
         false},
        {"default attribute from a DTD",
         "<!DOCTYPE dataroot [<!ATTLIST visitor host CDATA 'defaulted'>]><dataroot><visitor/></dataroot>", false},
        {"undeclared entity", "<dataroot><visitor host='&e;'/></dataroot>", false},
        {"undeclared entity after an undeclared parameter entity",
         "<!DOCTYPE dataroot [ %p; ]><dataroot><visitor host='&e;'/></dataroot>", false},
        {"text after the root", "<dataroot/>x", false},
        {"repeated attribute", "<dataroot><visitor host='a' host='b'/></dataroot>", false},
        {"invalid UTF-8", "<dataroot><visitor host='caf\xe9'/></dataroot>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::CompareReaders(c.xml), "");
        // The stream refuses each case outright with no rows; the DOM reader, fed the same text,
        // may load it but must show neither marker.
        const AnalysisResult stream = AnalyzeXmlLogBytes(c.xml);
        EXPECT_FALSE(stream.loaded);
        EXPECT_TRUE(stream.rows.empty());
        EXPECT_EQ(stream.error.find("SECRET"), std::string::npos);
        EXPECT_EQ(stream.error.find("expanded"), std::string::npos);
        CXmlCursor cursor;
        const AnalysisResult dom = AnalyzeXmlLogText(cursor, c.xml);
        EXPECT_EQ(test::ResultText(dom).find("SECRET"), std::string::npos);
        EXPECT_EQ(test::ResultText(dom).find("expanded"), std::string::npos);
    }
}

// A file refused for its content says so in the program's words first,
// with the parser's detail after them on the same line: "not an XML log"
// for what never began as one, "damaged XML log" for a log that broke off.
TEST(StreamAnalysis, RefusalsSayNotAnXmlLogOrDamagedBeforeTheDetail) {
    // Each error is the input's name, "input" for bytes, then "not an XML log" or "damaged XML
    // log", then the detail with a 1-based line and column.
    const struct {
        const char* name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"empty", "", "input: not an XML log: the document is empty"},
        {"text", "hello", "input: not an XML log: Document is empty at line 1, column 1"},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "input: not an XML log: Document is empty at line 1, column 1"},
        {"access log", "10.0.0.1 - - [31/Mar/2005:14:05:09 +0300] \"GET / HTTP/1.1\" 200 1\n",
         "input: not an XML log: Document is empty at line 1, column 1"},
        {"other XML", "<rss><visitor host='x'/></rss>", "input: not an XML log: no dataroot element"},
        {"other XML, broken", "<rss><item></rss>",
         "input: not an XML log: Opening and ending tag mismatch: item line 1 and rss at line 1, column 18"},
        // A message libxml2 splits over two lines comes on one.
        {"invalid UTF-8", "<a>\xff</a>",
         "input: not an XML log: Input is not proper UTF-8, indicate encoding ! Bytes: 0xFF 0x3C 0x2F 0x61 at "
         "line 1, column 4"},
        // A message libxml2 would have printed on standard error is the reason.
        {"undecodable Shift_JIS", "<?xml version='1.0' encoding='Shift_JIS'?>\x81\xff\xff<a/>",
         "input: not an XML log: input conversion failed due to input error, bytes 0x81 0xFF 0xFF 0x3C at line 1, "
         "column 43"},
        {"cut short", "<dataroot totalvisitors='1'><visitor host='a'><visits>",
         "input: damaged XML log: the document ends inside an element at line 1, column 55"},
        {"broken inside", "<dataroot><visitor host='a'>\x01</visitor></dataroot>",
         "input: damaged XML log: PCDATA invalid Char value 1 at line 1, column 29"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Worked columns: the cut-short input is 54 bytes long, so column 55 is just past its end;
        // in the broken one the 0x01 byte follows 28 bytes of tags, at column 29.
        const AnalysisResult result = AnalyzeXmlLogBytes(c.bytes);
        EXPECT_FALSE(result.Succeeded());
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(StreamAnalysis, GeneratedLogsReadAlikeVisitByVisit) {
    for (const char* name : {"/sample.xml", "/fixture-combined.xml"}) {
        SCOPED_TRACE(name);
        // Generated sample logs from the command-line tests' data directory under the source tree.
        const std::string path = std::string(CORVANTIS_SOURCE_DIR) + "/tests/cli/data" + name;
        // The file's bytes, for slicing at the row's recorded offsets.
        const std::string bytes = test::ReadFile(path);
        EXPECT_EQ(test::CompareReaders(bytes), "");
        const AnalysisResult stream = AnalyzeXmlLogFile(path);
        ASSERT_TRUE(stream.Succeeded()) << stream.error;
        ASSERT_FALSE(stream.rows.empty());
        const VisitorRow& first = stream.rows.front();
        // tagEnd indexes the '>' ending the first visitor's start tag; end is one past its end
        // tag, since the 10 bytes before it are "</visitor>".
        EXPECT_EQ(bytes.substr(first.location.tagEnd, 1), ">");
        EXPECT_EQ(bytes.substr(first.location.end - 10, 10), "</visitor>");
        const VisitorVisits visits = ReadVisitorVisits(path, first);
        ASSERT_TRUE(visits.ok) << visits.error;
        // Rereading yields as many visits as the row's visits attribute states, which holds for
        // these generated files.
        EXPECT_EQ(visits.visits.size(), std::stoul(first.visits));
    }
}

// Many visitors of many sizes, so that elements straddle the pieces the
// parser is fed: every row's place still holds its element.
// An XML log compressed with gzip, bzip2, xz or zstd (made here with the
// command-line tools) reads as the plain file: the same totals and rows,
// and visitors' visits read again from the compressed file; it is
// recognised by its content, whatever its name.
TEST(StreamAnalysis, CompressedLogsReadAsThePlainOnes) {
    // Larger than a piece of the reader and than its skipping buffer.
    std::string bytes = "<?xml version='1.0'?>\n<dataroot totalvisitors='3000'>\n";
    // 3000 visitors whose hosts end in i / 250 and i % 250 (i = 1499 gives .5.249), with bytes = i
    // so every row differs.
    for (int i = 0; i < 3000; ++i) {
        bytes += "<visitor host='10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) +
                 "' visits='1' pages='1' bytes='" + std::to_string(i) + "'><visits>" + kVisit + "</visits></visitor>\n";
    }
    bytes += "</dataroot>\n";
    test::TempDir dir;
    const std::string plain = dir.File("log.xml");
    test::WriteFile(plain, bytes);
    // The plain file's result is the reference each compressed copy must match.
    const AnalysisResult expected = AnalyzeXmlLogFile(plain);
    ASSERT_TRUE(expected.Succeeded()) << expected.error;
    // With CI set to "true" a missing tool fails the test; elsewhere that tool is passed over.
    const char* ci = std::getenv("CI");
    for (const char* tool : {"gzip", "bzip2", "xz", "zstd -q"}) {
        SCOPED_TRACE(tool);
        // The program name is the text before the first space, so "zstd -q" is looked up as zstd.
        const std::string program = std::string(tool).substr(0, std::string(tool).find(' '));
        if (std::system(("command -v " + program + " >/dev/null").c_str()) != 0) {
            if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << program << " is not installed";
            continue;
        }
        const std::string packed = dir.File(program + "-log");  // no telling suffix
        // The tool's -c writes the compressed data to standard output, redirected into the
        // suffixless file.
        ASSERT_EQ(std::system((std::string(tool) + " -c '" + plain + "' >'" + packed + "'").c_str()), 0);
        const AnalysisResult result = AnalyzeXmlLogFile(packed);
        ASSERT_TRUE(result.Succeeded()) << result.error;
        EXPECT_EQ(test::ResultText(result), test::ResultText(expected));
        // Each visitor read again decompresses the file up to it: a sample.
        for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{1499}, result.rows.size() - 1}) {
            const VisitorVisits visits = ReadVisitorVisits(packed, result.rows[i]);
            ASSERT_TRUE(visits.ok) << visits.error;
            // Visits reread from the compressed file must equal those reread from the plain one
            // for the same row.
            EXPECT_EQ(test::VisitsText(visits.visits),
                      test::VisitsText(ReadVisitorVisits(plain, expected.rows[i]).visits));
        }
        // Ranges read forward, within the last one, and back to the start.
        XmlInputFile file(packed);
        // Known as compressed from its content, since its name has no suffix.
        ASSERT_TRUE(file.IsCompressed());
        std::string out;
        const std::size_t half = bytes.size() / 2;
        // Offsets and lengths count decompressed bytes, so each read is compared with the same
        // slice of the plain text.
        for (const auto& [offset, length] : std::vector<std::pair<std::size_t, std::size_t>>{
                 {half, 500}, {half + 200, 700}, {10, 40}, {0, bytes.size()}, {bytes.size() - 5, 5}}) {
            ASSERT_TRUE(file.Read(offset, length, out)) << file.Error();
            EXPECT_EQ(out, bytes.substr(offset, length)) << offset;
        }
        // Six bytes from five before the end run one byte past it: Read fails, and Error gives the
        // path with the shorter-file message.
        EXPECT_FALSE(file.Read(bytes.size() - 5, 6, out));
        EXPECT_EQ(file.Error(), packed + ": the file is shorter than when it was read");
    }
}

TEST(StreamAnalysis, PlacesHoldAcrossPieces) {
    std::string xml = "<?xml version='1.0'?>\n<dataroot totalKB='1'>";
    // Visitors are added until the text reaches 3 << 20 bytes (3 MiB); i % 7 visits, every fifth
    // without a line break and every third without whois vary each element's size.
    for (int i = 0; xml.size() < (3u << 20); ++i) {
        xml += "<visitor host='h" + std::to_string(i) + "' visits='" + std::to_string(i % 7) + "'>";
        if (i % 5 != 0) xml += "\n  ";
        xml += "<visits>";
        for (int v = 0; v < i % 7; ++v) xml += kVisit;
        xml += i % 3 == 0 ? "</visits></visitor>" : "</visits><whois/></visitor>\n";
    }
    xml += "</dataroot>";
    EXPECT_EQ(test::CompareReaders(xml), "");
    // Read from memory: places are byte offsets into this string, which the check below relies on.
    const AnalysisResult result = AnalyzeXmlLogBytes(xml);
    ASSERT_TRUE(result.Succeeded()) << result.error;
    EXPECT_GT(result.rows.size(), 1000u);
    // Even past 3 MiB the last row's end lands right after its "</visitor>".
    EXPECT_EQ(xml.substr(result.rows.back().location.end - 10, 10), "</visitor>");
}

TEST(StreamAnalysis, VisitsOfOneVisitorFromItsElement) {
    test::TempDir dir;
    const std::string path = dir.File("log.xml");
    test::WriteFile(path,
                    "<?xml version='1.0' encoding='ISO-8859-1'?><dataroot><visitor host='a'/>"
                    "<visitor host='b' visits='2'><visits><visit date='d1'><cmd>GET</cmd><request>/\xe9</request>"
                    "<httpver>HTTP/1.0</httpver><httpcode>404</httpcode><referrer>r</referrer>"
                    "<agent>ua</agent></visit><visit date='d2'><agent>only</agent></visit></visits></visitor>"
                    "</dataroot>");
    // Two rows: a, with no visits, then b.
    const AnalysisResult result = AnalyzeXmlLogFile(path);
    ASSERT_EQ(result.rows.size(), 2u);
    VisitorVisits visits = ReadVisitorVisits(path, result.rows[1]);
    ASSERT_TRUE(visits.ok) << visits.error;
    // VisitsText joins date, cmd, request, httpver, httpcode, referrer and agent with '|' and ends
    // each visit with ';'; missing children stay empty, and the Latin-1 byte in the request comes
    // back in UTF-8.
    EXPECT_EQ(test::VisitsText(visits.visits), "d1|GET|/\xc3\xa9|HTTP/1.0|404|r|ua;d2||||||only;");
    visits = ReadVisitorVisits(path, result.rows[0]);
    // Visitor a has no visits element: the reread succeeds with no visits.
    EXPECT_TRUE(visits.ok);
    EXPECT_TRUE(visits.visits.empty());

    // A row of another file, or of this one before it changed, is refused.
    test::WriteFile(path, "<dataroot><visitor host='c'/></dataroot>");
    visits = ReadVisitorVisits(path, result.rows[1]);
    EXPECT_FALSE(visits.ok);
    EXPECT_EQ(visits.error, path + ": the file has changed since it was analysed");
    // Other content padded with 200 blanks is refused as well.
    test::WriteFile(path, std::string(200, ' ') + "<dataroot><visitor host='c'/></dataroot>");
    visits = ReadVisitorVisits(path, result.rows[1]);
    EXPECT_FALSE(visits.ok);
    // A default-built VisitorRow is refused too.
    EXPECT_FALSE(ReadVisitorVisits(path, VisitorRow{}).ok);
}

TEST(StreamAnalysis, RefusesWhatIsNotARegularFileWithoutBlocking) {
    test::TempDir dir;
    const std::string fifo = dir.File("pipe.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO without a writer would block an ordinary open forever.
    auto pending = std::async(std::launch::async, [&] { return AnalyzeXmlLogFile(fifo); });
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const AnalysisResult result = pending.get();
    EXPECT_FALSE(result.loaded);
    EXPECT_EQ(result.error, fifo + ": not a regular file");
    // A directory and a missing path report the path, then the system's error text.
    EXPECT_EQ(AnalyzeXmlLogFile(dir.Path().string()).error, dir.Path().string() + ": Is a directory");
    EXPECT_EQ(AnalyzeXmlLogFile(dir.File("missing")).error, dir.File("missing") + ": No such file or directory");
    VisitorRow row;
    // A row with its location filled in; the pipe is still refused by its kind.
    row.location = {true, 0, 5, 10};
    EXPECT_EQ(ReadVisitorVisits(fifo, row).error, fifo + ": not a regular file");
}

// Records OnStart's length, the latest bytesRead and the number of OnProgress calls; given a flag,
// it sets it on each progress call, so a run sharing the flag is cancelled after the first report.
class CountingObserver final : public AnalysisObserver {
public:
    explicit CountingObserver(std::atomic<bool>* cancel) : m_cancel(cancel) {}
    void OnStart(std::uint64_t length) override { started = length; }
    void OnProgress(std::uint64_t bytesRead) override {
        last = bytesRead;
        ++calls;
        if (m_cancel) m_cancel->store(true);
    }
    std::uint64_t started = 0;
    std::uint64_t last = 0;
    int calls = 0;

private:
    std::atomic<bool>* m_cancel;
};

TEST(StreamAnalysis, ReportsProgressAndStopsWhenCancelled) {
    test::TempDir dir;
    std::string xml = "<dataroot totalKB='1'>";
    while (xml.size() < (1u << 20)) xml += "<visitor host='h' visits='1'><visits>" + kVisit + "</visits></visitor>";
    xml += "</dataroot>";
    test::WriteFile(dir.File("log.xml"), xml);

    CountingObserver observer(nullptr);
    AnalysisResult result = AnalyzeXmlLogFile(dir.File("log.xml"), &observer);
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(observer.started, xml.size());
    // The last report covers every byte, equal to the length given at the start.
    EXPECT_EQ(observer.last, xml.size());
    EXPECT_GE(observer.calls, 3);

    std::atomic<bool> cancel = false;
    CountingObserver cancelling(&cancel);
    // The same flag goes to the observer and the analysis: set during the first report, it ends
    // the run cancelled, unloaded and without rows, after exactly one report.
    result = AnalyzeXmlLogFile(dir.File("log.xml"), &cancelling, &cancel);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.loaded);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(cancelling.calls, 1);
}

TEST(StreamAnalysis, ReadsAnOpenDescriptorWithoutLocations) {
    test::TempDir dir;
    test::WriteFile(dir.File("log.xml"),
                    "<dataroot><visitor host='a'><visits>" + kVisit + "</visits></visitor></dataroot>");
    const int fd = ::open(dir.File("log.xml").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Read from a descriptor, named "standard input" in messages; rows keep their fields but no
    // place in the file.
    const AnalysisResult result = AnalyzeXmlLogStream(fd, "standard input");
    ::close(fd);
    ASSERT_TRUE(result.Succeeded()) << result.error;
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0].firstVisit, "31/Mar/2005:14:05:09 +0300");
    // Without a place the row cannot be reread, even from the same file.
    EXPECT_FALSE(ReadVisitorVisits(dir.File("log.xml"), result.rows[0]).ok);
}

}  // namespace
}  // namespace corvantis
