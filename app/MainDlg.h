#pragma once
// The main dialog: the program's only window. It owns what the user enters
// (three paths, two options), the progress bar, the totals, the visitor
// table, the banner links and the two XML cursors of conversion and
// analysis. Its operations are thin: they read the members and hand them to
// the engine in convert/ and analysis/.
//
// Threads: a conversion runs on one worker thread. The worker never touches a
// control or a member other than the conversion cursor and the two atomics
// it was given; everything it has to show is posted to the main thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/iconbndl.h>
#include <wx/menu.h>

#include "app/LinkLabel.h"
#include "app/VisitorList.h"
#include "convert/AccessLogRecord.h"
#include "analysis/LogAnalysis.h"
#include "convert/ConversionRun.h"
#include "xml/XmlCursor.h"

namespace corvantis {

class DataExchange;
class ShellLauncher;

class CMainDlg final : public wxDialog {
public:
    // Builds template 102 with every control; `launcher` opens web pages and
    // the saved XML log, and must outlive the dialog.
    CMainDlg(wxWindow* parent, ShellLauncher& launcher);
    ~CMainDlg() override;
    CMainDlg(const CMainDlg&) = delete;
    CMainDlg& operator=(const CMainDlg&) = delete;

    // true: the controls into the members; false: the members into the
    // controls. The toolkit's own transfers run the same exchange.
    bool UpdateData(bool saveAndValidate);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    // Every way the modal run ends passes here; a running conversion is
    // stopped and awaited first.
    void EndModal(int returnCode) override;

    // A file given on the command line, before the dialog shows: an XML log
    // fills the XML-log field and is analysed once the dialog runs; any
    // other file fills the source field.
    void OpenGivenFile(const std::string& path);

    // The command table.
    void OnOpen();
    void OnSave();
    void OnConvert();
    void OnViewLog();
    void OnBrowse();
    void OnAnalize();
    // Double-click or Enter on the table's row `item`: that visitor's visits
    // in a window of their own.
    void OnVisitorActivated(long item);
    // The About command: ids 16 to 31, as the system menu gives them.
    void OnSysCommand(int id);

    // The engine's reading of a combined line, as a conversion reads it, with
    // this dialog's local-time option.
    bool ParseLogLine(std::string_view line, CAccessLogRecord& record) const;
    static std::string NormalizeLogTime(std::string_view dateToken, std::string_view zoneToken);
    // Positions the conversion cursor on the visitor of `host` in the log the
    // last run saved (read back from its file on first use); false, and
    // nothing done, while a conversion is running.
    bool FindVisitor(const std::string& host);

    // What the dialog holds, for its callers and tests.
    const std::string& GetSourceLog() const { return m_strSourceLog; }
    const std::string& GetOutputXml() const { return m_strOutputXml; }
    const std::string& GetXmlLog() const { return m_strXmlLog; }
    bool GetLocalTime() const { return m_bLocalTime; }
    bool GetShowInBrowser() const { return m_bShowInBrowser; }
    bool IsConverting() const { return m_bConverting; }
    // True from Analize until its rows (or its failure) are shown.
    bool IsAnalysing() const { return m_analysisWorker.joinable(); }
    const VisitorListCtrl& GetVisitorList() const { return m_listVisitors; }
    const wxIconBundle& GetIcons() const { return m_hIcon; }

    // The menu that the background, the banner and F1 lead to.
    std::unique_ptr<wxMenu> CreateContextMenu() const;

private:
    class RunObserver;
    class AnalysisPoster;

    void DoDataExchange(DataExchange& exchange);
    void CreateControls();
    void SetUpVisitorColumns();
    // Path fields take a dropped file; the table takes an XML log and
    // analyses it.
    void AcceptDroppedFiles();
    void OnInitDialog(wxInitDialogEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    bool VisitorListHasFocus() const;
    void OnContextMenu(wxContextMenuEvent& event);
    void SetControlText(int id, const wxString& text);
    // Analize and View Log take the XML-log field as it stands.
    void ReadXmlLogField();
    // Empties the table and the three totals together.
    void ClearAnalysis();
    // Shows a file chooser and stores the confirmed path in `member`.
    void RunFileChooser(bool save, const wxString& filter, std::string& member);

    // The worker thread and the run on it.
    static void ConvertThreadProc(CMainDlg* dialog, ConversionOptions options, std::uint64_t runId);
    bool ConvertLog(const ConversionOptions& options, std::uint64_t runId);
    // Main thread: what the worker posted.
    void ShowRunProgress(std::uint64_t runId, int percent);
    void ShowRunTotals(std::uint64_t runId, const std::string& visitors, const std::string& pages,
                       const std::string& kb);
    void FinishConversion(std::uint64_t runId, const ConversionSummary& summary, const std::string& savedPath,
                          const std::vector<std::uint64_t>& firstRejected);
    void FailConversion(std::uint64_t runId, const std::string& reason);
    // Cancels a running conversion, between two lines or while it writes the
    // document, and waits for the worker; what it had posted is then
    // ignored. Nothing is saved and a previous output stays as it was.
    void StopConversion();
    void JoinWorker();

    // Main thread: what the analysis worker posted.
    void ShowAnalysisProgress(std::uint64_t runId, int percent);
    void FinishAnalysis(std::uint64_t runId, const std::string& path, AnalysisResult& result);
    // Cancels a running analysis and waits for its worker; what it had
    // posted is then ignored.
    void StopAnalysis();
    void JoinAnalysis();

    // The last converted log, read back only for FindVisitor: runs write
    // through the engine's compact model, not a tree.
    CXmlCursor m_xmlConvert;
    std::string m_strConvertedXml;  // its path; empty until a run completes
    CXmlCursor m_xmlAnalyze;
    std::atomic<bool> m_bConverting{false};
    VisitorListCtrl m_listVisitors;
    CLinkLabel m_banner;
    CStyledLinkLabel m_linkAdvert;
    CStyledLinkLabel m_linkProduct;
    wxGauge m_progress;
    std::string m_strSourceLog;
    std::string m_strOutputXml;
    std::atomic<bool> m_bLocalTime{false};  // read by the worker for every line
    std::string m_strXmlLog;
    bool m_bShowInBrowser = false;
    wxIconBundle m_hIcon;

    ShellLauncher& m_launcher;
    std::atomic<bool> m_bCancel{false};  // read by the worker between lines and while saving
    // Main thread only: the run whose posts are still wanted. Stopping a run
    // moves it on, so late posts of that run are dropped.
    std::uint64_t m_nRunId = 0;
    std::thread m_worker;
    // The analysis worker: its run id and cancel flag work as the
    // conversion's. The rows shown come from m_strAnalysedPath.
    std::thread m_analysisWorker;
    std::atomic<bool> m_bCancelAnalysis{false};
    std::uint64_t m_nAnalysisId = 0;
    std::string m_strAnalysedPath;
    int m_nHostColumnWidth = 0;  // the template's width, the least the column shows
};

}  // namespace corvantis
