// The main dialog's commands: data exchange, the file choosers, Convert with
// its worker, View Log and Analize.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <wx/dnd.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "MainDialogFixture.h"

namespace corvantis::test {
namespace {

namespace fs = std::filesystem;

// Builds a minimal dataroot document. Both arguments are pasted in as raw text: totals as
// attribute text, visitors as element content. Callers therefore decide exactly which attributes
// exist, such as a log without totalKB, and an empty visitors gives a log with no rows.
std::string XmlLog(const std::string& visitors, const std::string& totals) {
    return "<?xml version=\"1.0\"?>\n<dataroot vendor=\"Brelmot LLC.\" url=\"u\" created=\"c\" " + totals + ">" +
           visitors + "</dataroot>\n";
}

const std::string kTwoVisitorXml = XmlLog(
    "<visitor host=\"10.0.0.1\" visits=\"2\" pages=\"3\" bytes=\"6144\"><visits>"
    "<visit date=\"31/Mar/2005:14:05:09 +0300\"><cmd>GET</cmd></visit>"
    "<visit date=\"31/Mar/2005:14:07:00 +0300\"><cmd>GET</cmd></visit></visits><whois/></visitor>"
    "<visitor host=\"10.0.0.2\" visits=\"1\" pages=\"1\" bytes=\"100\"><visits>"
    "<visit date=\"31/Mar/2005:14:06:00 +0300\"><cmd>GET</cmd></visit></visits><whois/></visitor>",
    "totalvisitors=\"3\" totalpages=\"4\" totalKB=\"6\"");

// A log big enough that a run is still reading it right after it started.
std::string LongLog() {
    std::string text;
    const std::string tail = " - - [31/Mar/2005:14:05:09 +0300] \"GET /page HTTP/1.1\" 200 4321 \"-\" \"agent\"\n";
    for (int line = 0; line < 200000; ++line)
        text += "10.1." + std::to_string(line % 250) + "." + std::to_string(line % 7) + tail;
    return text;
}

class CommandTest : public MainDialogTest {
protected:
    // A fresh temporary folder per test. Write creates a file in it and returns its path; File
    // only builds the path.
    TempDir temp;
};

// --- data exchange -----------------------------------------------------------

TEST_F(CommandTest, AnalizeAndViewLogTakeThePathTheFieldShows) {
    // A path stored by a chooser, then another one typed over it.
    const std::string stored = temp.Write("stored.xml", XmlLog("", "totalvisitors=\"9\""));
    // The chooser stores stored.xml, whose total is 9 visitors. The path typed over it must win:
    // the analysis shows 3 visitors and two rows, which come only from typed.xml.
    wxTEST_DIALOG(Click(IDC_BROWSE), ExpectFileDialog(wxString::FromUTF8(stored)));
    const std::string typed = temp.Write("typed.xml", kTwoVisitorXml);
    Type(IDC_XML_LOG, typed);
    Analize();
    EXPECT_EQ(dialog->GetXmlLog(), typed);
    EXPECT_EQ(dialog->GetVisitorList().GetItemCount(), 2);
    EXPECT_EQ(Text(IDC_TOTAL_VISITORS), "3");

    // View Log also takes what the field shows. An emptied field gives the message and opens
    // nothing, so the document list keeps its single entry.
    Type(IDC_XML_LOG, stored);
    Click(IDC_VIEW_LOG);
    EXPECT_EQ(launcher.documents, std::vector<std::string>{stored});
    Type(IDC_XML_LOG, "");
    wxTEST_DIALOG(Click(IDC_VIEW_LOG), ExpectMessage("XML Log Path Invalid"));
    EXPECT_EQ(launcher.documents.size(), 1u);
}

TEST_F(CommandTest, EveryCommandThatReadsTheControlsTakesAllFive) {
    Type(IDC_SOURCE_LOG, "in.log");
    Type(IDC_OUTPUT_XML, "out.xml");
    Type(IDC_XML_LOG, "view.xml");
    CheckBox(IDC_LOCAL_TIME).SetValue(true);
    CheckBox(IDC_SHOW_IN_BROWSER).SetValue(true);
    // The Open chooser is cancelled. All five getters still hold the typed and ticked values, so
    // pressing Open reads every control into the dialog's members, not just its own field.
    wxTEST_DIALOG(Click(IDC_OPEN), ExpectFileDialog(""));
    EXPECT_EQ(dialog->GetSourceLog(), "in.log");
    EXPECT_EQ(dialog->GetOutputXml(), "out.xml");
    EXPECT_EQ(dialog->GetXmlLog(), "view.xml");
    EXPECT_TRUE(dialog->GetLocalTime());
    EXPECT_TRUE(dialog->GetShowInBrowser());
}

// --- file choosers -----------------------------------------------------------

struct ChooserRow {
    const char* name;
    int button;
    const char* chosen;  // file name in the temporary folder; "" cancels
    const char* stored;  // expected member, relative to the folder; "" = unchanged
    // The wildcard string the chooser must be given.
    const char* filter;
    // The expected style bits among wxFD_OPEN, wxFD_SAVE and wxFD_OVERWRITE_PROMPT; any other
    // style bits are masked out before comparing.
    long mode;
};

// Makes gtest print a row by its name in failure output instead of dumping the struct's bytes.
void PrintTo(const ChooserRow& row, std::ostream* out) {
    *out << row.name;
}

class ChooserTest : public CommandTest, public testing::WithParamInterface<ChooserRow> {};

TEST_P(ChooserTest, StoresThePathShowsItAndRestoresTheCurrentDirectory) {
    const ChooserRow& row = GetParam();
    // The field the button fills: Open fills the source log, Save fills the output XML, and any
    // other button, here Browse, fills the XML log.
    const int edit = row.button == IDC_OPEN ? IDC_SOURCE_LOG : row.button == IDC_SAVE ? IDC_OUTPUT_XML : IDC_XML_LOG;
    Type(IDC_SOURCE_LOG, "typed-source");
    Type(IDC_OUTPUT_XML, "typed-output");
    Type(IDC_XML_LOG, "typed-xml");
    const wxString before = wxGetCwd();
    // The platform's open chooser only ever returns files that exist.
    if (*row.chosen && row.mode == wxFD_OPEN) temp.Write(row.chosen, "");
    // An empty wxString makes ExpectFileDialog cancel the chooser. Otherwise it returns the full
    // path in the temporary folder.
    const wxString chosen = *row.chosen ? wxString::FromUTF8(temp.File(row.chosen)) : wxString();
    wxTEST_DIALOG(Click(row.button), ExpectFileDialog(chosen, [&](wxFileDialog& chooser) {
                      EXPECT_EQ(chooser.GetWildcard(), row.filter);
                      EXPECT_EQ(chooser.GetWindowStyle() & (wxFD_OPEN | wxFD_SAVE | wxFD_OVERWRITE_PROMPT), row.mode);
                      EXPECT_EQ(chooser.GetFilename(), "");  // no initial name
                      // Browsing may move the process's current directory.
                      wxSetWorkingDirectory(wxString::FromUTF8(temp.Path().string()));
                  }));
    EXPECT_EQ(wxGetCwd(), before);
    // What the field must show: the stored name inside the temporary folder, or the typed value if
    // the chooser was cancelled. For SaveAppendsXml, choosing "report" gives the temporary
    // folder's "report.xml".
    const std::string expected = *row.stored ? temp.File(row.stored)
                                             : (edit == IDC_SOURCE_LOG   ? "typed-source"
                                                : edit == IDC_OUTPUT_XML ? "typed-output"
                                                                         : "typed-xml");
    EXPECT_EQ(EditText(edit), expected);
    const std::string& member = edit == IDC_SOURCE_LOG   ? dialog->GetSourceLog()
                                : edit == IDC_OUTPUT_XML ? dialog->GetOutputXml()
                                                         : dialog->GetXmlLog();
    EXPECT_EQ(member, expected);
    // What was typed into the other edits is still there.
    if (edit != IDC_SOURCE_LOG) {
        EXPECT_EQ(EditText(IDC_SOURCE_LOG), "typed-source");
    }
    if (edit != IDC_XML_LOG) {
        EXPECT_EQ(EditText(IDC_XML_LOG), "typed-xml");
    }
}

// The second pattern, "*", also matches names without a dot, such as access_log.
constexpr const char* kAll = "All Files (*.*)|*.*;*";
constexpr const char* kXml = "Xml Files (*.xml)|*.xml";

// Each of the three buttons gets a chosen file and a cancelled run. Save also gets three extension
// cases: no extension gains .xml, another extension is kept, and .xml is not doubled. The last
// argument turns each row's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Choosers, ChooserTest,
    testing::Values(
        ChooserRow{"OpenTakesAnyName", IDC_OPEN, "access_log", "access_log", kAll, wxFD_OPEN},
        ChooserRow{"OpenCancelled", IDC_OPEN, "", "", kAll, wxFD_OPEN},
        ChooserRow{"SaveAppendsXml", IDC_SAVE, "report", "report.xml", kXml, wxFD_SAVE | wxFD_OVERWRITE_PROMPT},
        ChooserRow{"SaveKeepsOtherExtension", IDC_SAVE, "report.txt", "report.txt", kXml,
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT},
        ChooserRow{"SaveKeepsXml", IDC_SAVE, "report.xml", "report.xml", kXml, wxFD_SAVE | wxFD_OVERWRITE_PROMPT},
        ChooserRow{"SaveCancelled", IDC_SAVE, "", "", kXml, wxFD_SAVE | wxFD_OVERWRITE_PROMPT},
        ChooserRow{"BrowseTakesXmlLog", IDC_BROWSE, "log.xml", "log.xml", kXml, wxFD_OPEN},
        ChooserRow{"BrowseCancelled", IDC_BROWSE, "", "", kXml, wxFD_OPEN}),
    [](const testing::TestParamInfo<ChooserRow>& row) { return std::string(row.param.name); });

// --- Convert -----------------------------------------------------------------

struct EmptyPathRow {
    const char* name;
    const char* source;
    const char* output;
};

void PrintTo(const EmptyPathRow& row, std::ostream* out) {
    *out << row.name;
}

class EmptyPathTest : public CommandTest, public testing::WithParamInterface<EmptyPathRow> {};

// Either path empty must give the message and start no worker. The XML log field stays empty, and
// the page total keeps its "0", so no part of a run reached the dialog.
TEST_P(EmptyPathTest, ConvertRefusesWithAMessageAndStartsNothing) {
    Type(IDC_SOURCE_LOG, GetParam().source);
    Type(IDC_OUTPUT_XML, GetParam().output);
    wxTEST_DIALOG(Click(IDC_CONVERT), ExpectMessage("Empty Input parameters!"));
    EXPECT_FALSE(dialog->IsConverting());
    EXPECT_EQ(dialog->GetXmlLog(), "");
    EXPECT_EQ(Text(IDC_TOTAL_PAGES), "0");
}

INSTANTIATE_TEST_SUITE_P(Convert, EmptyPathTest,
                         testing::Values(EmptyPathRow{"NoSource", "", "out.xml"},
                                         EmptyPathRow{"NoOutput", "in.log", ""}, EmptyPathRow{"Neither", "", ""}),
                         [](const testing::TestParamInfo<EmptyPathRow>& row) { return std::string(row.param.name); });

TEST_F(CommandTest, ConversionThroughTheDialogThenAnalizeShowsTheSameTotalsAndOneRowPerHost) {
    const std::string source = temp.Write("access.log", kFourLineLog);
    const std::string output = temp.File("access.xml");
    // The four-line log is converted through the dialog, and its completion message is answered.
    ConvertAndWait(source, output);

    ASSERT_TRUE(fs::exists(output));
    EXPECT_EQ(Text(IDC_TOTAL_VISITORS), "3");
    EXPECT_EQ(Text(IDC_TOTAL_PAGES), "4");
    EXPECT_EQ(Text(IDC_TOTAL_KB), "6");
    // The saved log is offered to the analysis at once.
    EXPECT_EQ(dialog->GetXmlLog(), output);
    EXPECT_EQ(EditText(IDC_XML_LOG), output);
    // The progress bar ends full at 100 after a completed run.
    EXPECT_EQ(Progress().GetValue(), 100);
    EXPECT_TRUE(launcher.documents.empty());  // the show-in-browser box is clear

    Analize();
    EXPECT_EQ(Text(IDC_TOTAL_VISITORS), "3");
    EXPECT_EQ(Text(IDC_TOTAL_PAGES), "4");
    EXPECT_EQ(Text(IDC_TOTAL_KB), "6");
    const VisitorListCtrl& list = dialog->GetVisitorList();
    ASSERT_EQ(list.GetItemCount(), 2);
    const char* expected[2][5] = {{"10.0.0.1", "2", "3", "6144", "31/Mar/2005:14:05:09 +0300"},
                                  {"10.0.0.2", "1", "1", "100", "31/Mar/2005:14:06:00 +0300"}};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 5; ++column) {
            EXPECT_EQ(list.GetItemText(row, column), expected[row][column]) << row << "," << column;
        }
    }
    // A second Analize gives the same table, not a doubled one.
    Analize();
    EXPECT_EQ(list.GetItemCount(), 2);

    // The converted document stays with the dialog.
    EXPECT_TRUE(dialog->FindVisitor("10.0.0.2"));
    EXPECT_FALSE(dialog->FindVisitor("10.0.0.3"));
}

TEST_F(CommandTest, AFinishedConversionClearsRowsOfAnotherFile) {
    const std::string xml = temp.Write("other.xml", kTwoVisitorXml);
    Type(IDC_XML_LOG, xml);
    Analize();
    ASSERT_EQ(dialog->GetVisitorList().GetItemCount(), 2);
    // substr up to and including the first newline keeps only the first line, giving a log of one
    // visit and one page. When this conversion finishes, the two rows from other.xml must be gone.
    ConvertAndWait(temp.Write("one.log", std::string(kFourLineLog).substr(0, std::string(kFourLineLog).find('\n') + 1)),
                   temp.File("one.xml"));
    EXPECT_EQ(Text(IDC_TOTAL_VISITORS), "1");
    EXPECT_EQ(Text(IDC_TOTAL_PAGES), "1");
    EXPECT_EQ(dialog->GetVisitorList().GetItemCount(), 0);
}

TEST_F(CommandTest, ADashIsAFileNameNotStandardInput) {
    // Standard input would be this test's; a run reading it would end at
    // once with an empty log, or hang on a terminal.
    const wxString before = wxGetCwd();
    // The run then resolves "-" in the temporary folder. The first attempt finds no such file,
    // reports it and writes no output. Once a file named "-" exists, the same input converts its
    // four pages.
    ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(temp.Path().string())));
    const std::string output = temp.File("dash.xml");
    Type(IDC_SOURCE_LOG, "-");
    Type(IDC_OUTPUT_XML, output);
    wxTEST_DIALOG(
        {
            Click(IDC_CONVERT);
            EXPECT_TRUE(PumpUntil([this] { return !dialog->IsConverting(); }));
        },
        ExpectMessage("No such file", ExpectMessage::Contains));
    EXPECT_FALSE(fs::exists(output));

    temp.Write("-", kFourLineLog);
    ConvertAndWait("-", output);
    EXPECT_EQ(Text(IDC_TOTAL_PAGES), "4");
    wxSetWorkingDirectory(before);
}

TEST_F(CommandTest, SkippedLinesAreCountedWithTheirReasonsAfterTheCompletionMessage) {
    // The 11 lines are: 1 "garbage", 2 empty, 3-6 the four good lines, 7 a line whose time stamp
    // has no opening bracket, and 8-11 empty. That makes 5 empty lines, 4 converted and 7 skipped.
    // By elimination, the garbage line is the "no closing bracket" case. The note lists only the
    // first five skipped lines, then "...".
    std::string log = kFourLineLog;
    log.insert(0, "garbage\n\n");
    log += "10.0.0.9 - - 31/Mar/2005:14:05:09 +0300] \"GET / HTTP/1.1\" 200 1 \"-\" \"a\"\n";
    for (int line = 0; line < 4; ++line) log += "\n";
    Type(IDC_SOURCE_LOG, temp.Write("rejects.log", log));
    Type(IDC_OUTPUT_XML, temp.File("rejects.xml"));
    wxTEST_DIALOG(
        {
            Click(IDC_CONVERT);
            EXPECT_TRUE(PumpUntil([this] { return !dialog->IsConverting(); }));
        },
        ExpectMessage("Apache Log Converted to XML!"),
        ExpectMessage("11 lines read, 4 converted, 7 skipped (5 empty line, 1 no closing bracket, "
                      "1 no opening bracket before the time stamp).\nFirst skipped lines: 1, 2, 7, 8, 9, ..."));
    EXPECT_EQ(Text(IDC_TOTAL_PAGES), "4");
}

// The window converts with detection too; its note names the format used
// when it is not combined.
TEST_F(CommandTest, TheSkippedLinesNoteNamesTheFormatDetected) {
    const std::string request = R"( "GET / HTTP/1.1" 200 1 "-" "a")";
    const std::string log = "www.example.org:80 10.0.0.1 - - [31/Mar/2005:14:05:09 +0300]" + request +
                            "\nBad line\n"
                            "www.example.org:80 10.0.0.2 - [admin] [31/Mar/2005:14:05:10 +0300]" +
                            request + "\nwww.example.org:443 10.0.0.1 - - [31/Mar/2005:14:05:11 +0300]" + request +
                            "\n";
    Type(IDC_SOURCE_LOG, temp.Write("vhost.log", log));
    Type(IDC_OUTPUT_XML, temp.File("vhost.xml"));
    wxTEST_DIALOG(
        {
            Click(IDC_CONVERT);
            EXPECT_TRUE(PumpUntil([this] { return !dialog->IsConverting(); }));
        },
        ExpectMessage("Apache Log Converted to XML!"),
        ExpectMessage("4 lines read as vhost_combined, 3 converted, 1 skipped (1 does not fit the log format).\n"
                      "Skipped line: 2."));
    EXPECT_EQ(Text(IDC_TOTAL_VISITORS), "3");  // visits of the two clients, never of the server
    EXPECT_EQ(Text(IDC_TOTAL_PAGES), "3");
    // The saved XML must name the client addresses as hosts and never the server's name.
    const std::string xml = ReadFile(temp.File("vhost.xml"));
    EXPECT_NE(xml.find("host=\"10.0.0.2\""), std::string::npos);
    EXPECT_EQ(xml.find("host=\"www.example.org"), std::string::npos);
}

TEST_F(CommandTest, ShowInBrowserOpensTheSavedLogAfterTheMessage) {
    const std::string source = temp.Write("access.log", kFourLineLog);
    const std::string output = temp.File("shown.xml");
    CheckBox(IDC_SHOW_IN_BROWSER).SetValue(true);
    ConvertAndWait(source, output);
    // The saved log opens only after the conversion's message has been answered, and exactly once.
    EXPECT_EQ(launcher.documents, std::vector<std::string>{output});
}

TEST_F(CommandTest, ViewLogOpensTheChosenLog) {
    const std::string xml = temp.Write("log.xml", kTwoVisitorXml);
    wxTEST_DIALOG(Click(IDC_BROWSE), ExpectFileDialog(wxString::FromUTF8(xml)));
    Click(IDC_VIEW_LOG);
    EXPECT_EQ(launcher.documents, std::vector<std::string>{xml});
}

TEST_F(CommandTest, SecondConvertDuringARunStartsNothingAndShowsNothing) {
    const std::string source = temp.Write("long.log", LongLog());
    const std::string output = temp.File("long.xml");
    Type(IDC_SOURCE_LOG, source);
    Type(IDC_OUTPUT_XML, output);
    // The second press gets only one completion message, so no second run or second message
    // happens. The 120-second wait covers the 200000-line log on slow machines.
    wxTEST_DIALOG(
        {
            Click(IDC_CONVERT);
            ASSERT_TRUE(dialog->IsConverting());
            // A press during the run refreshes the options the run reads.
            CheckBox(IDC_LOCAL_TIME).SetValue(true);
            Click(IDC_CONVERT);
            EXPECT_TRUE(dialog->GetLocalTime());
            EXPECT_TRUE(PumpUntil([this] { return !dialog->IsConverting(); }, std::chrono::seconds(120)));
        },
        ExpectMessage("Apache Log Converted to XML!"));
    EXPECT_TRUE(fs::exists(output));
}

TEST_F(CommandTest, ClosingDuringARunCancelsItSavesNothingAndShowsNothing) {
    const std::string source = temp.Write("long.log", LongLog());
    const std::string output = temp.File("never.xml");
    Type(IDC_SOURCE_LOG, source);
    Type(IDC_OUTPUT_XML, output);
    Click(IDC_CONVERT);
    ASSERT_TRUE(dialog->IsConverting());
    dialog->Close();  // waits for the worker
    EXPECT_FALSE(dialog->IsConverting());
    // Whatever the worker had posted is dropped: no message (the fallback
    // hook fails the test on any dialog), no path taken over.
    for (int round = 0; round < 20; ++round) Pump();
    // After Close and 20 rounds of pumping, no output, no taken-over path and no stray file may
    // remain. Only the source log may be left in the folder.
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(dialog->GetXmlLog(), "");
    for (const auto& entry : fs::directory_iterator(temp.Path())) {  // no temporary file either
        EXPECT_EQ(entry.path().filename(), "long.log") << "left behind: " << entry.path();
    }
}

TEST_F(CommandTest, DestroyingTheDialogDuringARunWaitsForTheWorker) {
    const std::string source = temp.Write("long.log", LongLog());
    Type(IDC_SOURCE_LOG, source);
    Type(IDC_OUTPUT_XML, temp.File("never.xml"));
    Click(IDC_CONVERT);
    // The dialog is destroyed mid-run. Pumping afterwards must not raise a message or produce the
    // output file.
    dialog.reset();  // under the sanitizers a worker left running would be caught using freed members
    for (int round = 0; round < 20; ++round) Pump();
    EXPECT_FALSE(fs::exists(temp.File("never.xml")));
}

struct FailureRow {
    const char* name;
    // Only the name "missing.log" is left uncreated; every other source name is written with the
    // four-line log.
    const char* source;  // in the temporary folder; written with the four-line log unless "missing"
    const char* output;  // in the temporary folder
    const char* named;   // what the message must name
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

class ConversionFailureTest : public CommandTest, public testing::WithParamInterface<FailureRow> {};

TEST_P(ConversionFailureTest, ShowsTheFileAndReasonClearsTheBusyStateAndGoesOn) {
    const FailureRow& row = GetParam();
    // Mirrors the source field's rule: "missing.log" gets only a path, any other name is written
    // first.
    const std::string source =
        std::string(row.source) == "missing.log" ? temp.File(row.source) : temp.Write(row.source, kFourLineLog);
    Type(IDC_SOURCE_LOG, source);
    Type(IDC_OUTPUT_XML, temp.File(row.output));
    wxTEST_DIALOG(
        {
            Click(IDC_CONVERT);
            EXPECT_TRUE(PumpUntil([this] { return !dialog->IsConverting(); }));
        },
        ExpectMessage(wxString::FromUTF8(temp.File(row.named)), ExpectMessage::Contains));
    EXPECT_EQ(dialog->GetXmlLog(), "");
    // A failed run sets progress back to 0 and takes no XML log path.
    EXPECT_EQ(Progress().GetValue(), 0);

    // The program goes on: a good run afterwards works.
    ConvertAndWait(temp.Write("good.log", kFourLineLog), temp.File("good.xml"));
    EXPECT_EQ(dialog->GetXmlLog(), temp.File("good.xml"));
}

INSTANTIATE_TEST_SUITE_P(Convert, ConversionFailureTest,
                         testing::Values(FailureRow{"MissingSource", "missing.log", "out.xml", "missing.log"},
                                         FailureRow{"OutputInMissingFolder", "access.log", "no/such/folder/out.xml",
                                                    "no/such/folder/out.xml"}),
                         [](const testing::TestParamInfo<FailureRow>& row) { return std::string(row.param.name); });

// --- Analize -----------------------------------------------------------------

struct AnalysisFailureRow {
    const char* name;
    // nullptr means the file is written empty, chosen, and then deleted before Analize.
    const char* content;  // nullptr: the file is removed after it was chosen
};

void PrintTo(const AnalysisFailureRow& row, std::ostream* out) {
    *out << row.name;
}

class AnalysisFailureTest : public CommandTest, public testing::WithParamInterface<AnalysisFailureRow> {};

TEST_P(AnalysisFailureTest, NamesTheFileAndClearsTotalsAndTableTogether) {
    // A good analysis first, so that there are totals and rows to keep or drop.
    const std::string good = temp.Write("good.xml", kTwoVisitorXml);
    wxTEST_DIALOG(Click(IDC_BROWSE), ExpectFileDialog(wxString::FromUTF8(good)));
    Analize();
    ASSERT_EQ(dialog->GetVisitorList().GetItemCount(), 2);

    // The bad file is written even for the FileGone row, because the chooser only returns files
    // that exist. It is removed just below.
    const std::string bad = temp.Write("bad.xml", GetParam().content ? GetParam().content : "");
    wxTEST_DIALOG(Click(IDC_BROWSE), ExpectFileDialog(wxString::FromUTF8(bad)));
    if (!GetParam().content) fs::remove(bad);  // gone between Browse and Analize
    // The failure must name the file, and it clears both the table and the totals. The totals
    // become empty text, not "0", so nothing from good.xml remains on screen.
    wxTEST_DIALOG(Analize(), ExpectMessage(wxString::FromUTF8(bad), ExpectMessage::Contains));
    // Neither the rows nor the totals of the previous file stay.
    EXPECT_EQ(dialog->GetVisitorList().GetItemCount(), 0);
    EXPECT_EQ(Text(IDC_TOTAL_VISITORS), "");
    EXPECT_EQ(Text(IDC_TOTAL_PAGES), "");
    EXPECT_EQ(Text(IDC_TOTAL_KB), "");
}

// Three failures: the file gone, XML cut off mid-element, and a well-formed document whose root is
// not dataroot.
INSTANTIATE_TEST_SUITE_P(
    Analize, AnalysisFailureTest,
    testing::Values(AnalysisFailureRow{"FileGone", nullptr},
                    AnalysisFailureRow{"NotWellFormed", "<dataroot totalvisitors=\"1\"><visitor"},
                    AnalysisFailureRow{"OtherKindOfXml", "<?xml version=\"1.0\"?><rss><visitor host=\"x\"/></rss>"}),
    [](const testing::TestParamInfo<AnalysisFailureRow>& row) { return std::string(row.param.name); });

// --- drops ---------------------------------------------------------------

bool Drop(wxWindow& target, const std::vector<std::string>& paths) {
    // Calls the window's file drop handler directly at point (1, 1), as a real drop would. It
    // returns false if the window has no file drop target, and otherwise the handler's own result.
    auto* drop = dynamic_cast<wxFileDropTarget*>(target.GetDropTarget());
    if (!drop) return false;
    wxArrayString files;
    for (const std::string& path : paths) files.push_back(wxString::FromUTF8(path));
    return drop->OnDropFiles(1, 1, files);
}

TEST_F(CommandTest, AFileDroppedOnAPathFieldFillsIt) {
    for (const int id : {IDC_SOURCE_LOG, IDC_OUTPUT_XML, IDC_XML_LOG}) {
        const std::string path = temp.File("dropped-" + std::to_string(id));
        // Two paths are dropped; the field must take only the first.
        EXPECT_TRUE(Drop(Edit(id), {path, temp.File("second")})) << id;
        EXPECT_EQ(EditText(id), path);
    }
}

TEST_F(CommandTest, AnXmlLogDroppedOnTheTableIsAnalysed) {
    const std::string xml = temp.Write(
        "dropped.xml",
        XmlLog("<visitor host=\"2001:db8:85a3:1234:5678:8a2e:370:7334\" visits=\"1\" pages=\"1\" bytes=\"1\"/>"
               "<visitor host=\"10.0.0.1\" visits=\"1\" pages=\"1\" bytes=\"1\"/>",
               "totalvisitors=\"2\" totalpages=\"2\" totalKB=\"0\""));
    const VisitorListCtrl& list = dialog->GetVisitorList();
    // The host column's width before the drop. The IPv6 address must widen it to at least the
    // text's extent in the list's font.
    const int before = list.GetColumnWidth(kColumnHost);
    ASSERT_TRUE(Drop(*dialog->FindWindow(IDC_VISITOR_LIST), {xml}));
    // A drop on the table starts an analysis that finishes later, so the test pumps until it ends
    // before checking.
    EXPECT_TRUE(PumpUntil([this] { return !dialog->IsAnalysing(); }));
    EXPECT_EQ(EditText(IDC_XML_LOG), xml);
    EXPECT_EQ(dialog->GetXmlLog(), xml);
    EXPECT_EQ(Text(IDC_TOTAL_VISITORS), "2");
    ASSERT_EQ(list.GetItemCount(), 2);
    // The IPv6 address fits its column.
    EXPECT_GT(list.GetColumnWidth(kColumnHost), before);
    EXPECT_GE(list.GetColumnWidth(kColumnHost), list.GetTextExtent(list.GetItemText(0, kColumnHost)).x);
}

// A file given on the command line, as the desktop entry's `corvantis %f`
// gives it: an access log fills the source field, an XML log is analysed.
TEST_F(CommandTest, AFileGivenOnTheCommandLineFillsTheSourceOrIsAnalysed) {
    const std::string log = temp.Write("access.log", kFourLineLog);
    // An access log fills only the source field and starts no analysis; the single Pump gives a
    // queued one the chance to show.
    dialog->OpenGivenFile(log);
    EXPECT_EQ(EditText(IDC_SOURCE_LOG), log);
    EXPECT_EQ(EditText(IDC_XML_LOG), "");
    Pump();
    EXPECT_FALSE(dialog->IsAnalysing());

    const std::string xml = temp.Write("given.xml", kTwoVisitorXml);
    // An XML log fills its field and is analysed. The source field keeps the log given before.
    dialog->OpenGivenFile(xml);
    EXPECT_EQ(EditText(IDC_XML_LOG), xml);
    EXPECT_TRUE(PumpUntil([this] { return dialog->GetVisitorList().GetItemCount() == 2; }));
    EXPECT_EQ(Text(IDC_TOTAL_VISITORS), "3");
    EXPECT_EQ(EditText(IDC_SOURCE_LOG), log);
}

TEST_F(CommandTest, AnalizeRefusesANamedPipeInsteadOfWaitingForAWriter) {
    const std::string fifo = temp.File("pipe.xml");
    // A FIFO blocks any reader until a writer opens it. The dialog must instead reject the path as
    // "not a regular file" and show no rows.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Type(IDC_XML_LOG, fifo);
    wxTEST_DIALOG(Analize(), ExpectMessage(wxString::FromUTF8(fifo + ": not a regular file")));
    EXPECT_EQ(dialog->GetVisitorList().GetItemCount(), 0);
}

// An XML log of `count` visitors, a few MB: a read that takes a moment.
std::string ManyVisitors(int count) {
    std::string visitors;
    for (int index = 0; index < count; ++index) {
        visitors += "<visitor host=\"10." + std::to_string(index / 65536) + "." + std::to_string(index / 256 % 256) +
                    "." + std::to_string(index % 256) +
                    "\" visits=\"1\" pages=\"1\" bytes=\"10\"><visits><visit date=\"31/Mar/2005:14:05:09 +0300\">"
                    "<cmd>GET</cmd><request>/</request></visit></visits><whois/></visitor>";
    }
    return XmlLog(visitors, "totalvisitors=\"" + std::to_string(count) + "\" totalpages=\"1\" totalKB=\"0\"");
}

TEST_F(CommandTest, ClosingDuringAnAnalysisEndsItAndShowsNothing) {
    Type(IDC_XML_LOG, temp.Write("many.xml", ManyVisitors(100000)));
    Click(IDC_ANALIZE);
    ASSERT_TRUE(dialog->IsAnalysing());  // its rows come in a post, not yet run
    // Close must end the analysis at once. Then 20 rounds of pumping check that no late post fills
    // rows or shows a message.
    dialog->Close();
    EXPECT_FALSE(dialog->IsAnalysing());
    for (int round = 0; round < 20; ++round) Pump();  // a late post would show rows or a message
    EXPECT_EQ(dialog->GetVisitorList().GetItemCount(), 0);
}

TEST_F(CommandTest, ASecondAnalizeStartsOverWithWhatTheFieldShowsThen) {
    Type(IDC_XML_LOG, temp.Write("many.xml", ManyVisitors(100000)));
    // The first analysis is still running on 100000 visitors when the second one starts. Only
    // two.xml's two rows and its total of 3 visitors may end up shown, never a mix.
    Click(IDC_ANALIZE);
    Type(IDC_XML_LOG, temp.Write("two.xml", kTwoVisitorXml));
    Analize();
    for (int round = 0; round < 20; ++round) Pump();
    EXPECT_EQ(dialog->GetVisitorList().GetItemCount(), 2);
    EXPECT_EQ(Text(IDC_TOTAL_VISITORS), "3");
}

TEST_F(CommandTest, AnalizeDuringAConversionShowsItsRowsAndTheConversionGoesOn) {
    Type(IDC_SOURCE_LOG, temp.Write("long.log", LongLog()));
    Type(IDC_OUTPUT_XML, temp.File("long.xml"));
    wxTEST_DIALOG(
        {
            Click(IDC_CONVERT);
            ASSERT_TRUE(dialog->IsConverting());
            Type(IDC_XML_LOG, temp.Write("two.xml", kTwoVisitorXml));
            Analize();
            EXPECT_EQ(dialog->GetVisitorList().GetItemCount(), 2);
            EXPECT_TRUE(PumpUntil([this] { return !dialog->IsConverting(); }, std::chrono::seconds(120)));
        },
        ExpectMessage("Apache Log Converted to XML!"));
    EXPECT_TRUE(fs::exists(temp.File("long.xml")));
    // The conversion's totals came last; the rows of the other file went.
    EXPECT_EQ(Text(IDC_TOTAL_PAGES), "200000");
    EXPECT_EQ(dialog->GetVisitorList().GetItemCount(), 0);
}

TEST_F(CommandTest, AnalizeOfALogWithoutVisitorsShowsItsTotalsAndNoRows) {
    // No visitors and no totalKB attribute. The dialog shows the two totals that exist, an empty
    // KB total and no rows.
    const std::string xml = temp.Write("empty.xml", XmlLog("", "totalvisitors=\"0\" totalpages=\"0\""));
    wxTEST_DIALOG(Click(IDC_BROWSE), ExpectFileDialog(wxString::FromUTF8(xml)));
    Analize();
    EXPECT_EQ(Text(IDC_TOTAL_VISITORS), "0");
    EXPECT_EQ(Text(IDC_TOTAL_KB), "");  // a missing attribute shows as empty text
    EXPECT_EQ(dialog->GetVisitorList().GetItemCount(), 0);
}

}  // namespace
}  // namespace corvantis::test
