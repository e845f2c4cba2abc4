#include "app/MainDlg.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "analysis/LogAnalysis.h"
#include "analysis/LogKind.h"
#include "app/AboutDlg.h"
#include "app/AppResources.h"
#include "app/DataExchange.h"
#include "app/DialogLayout.h"
#include "app/DialogTemplate.h"
#include "app/FileDrop.h"
#include "app/ShellLauncher.h"
#include "app/VisitorWindow.h"
#include "app/WxText.h"
#include "base/Maker.h"
#include "convert/CombinedLineReader.h"
#include "convert/LineCountsText.h"
#include "convert/LogTime.h"
#include "res/EmbeddedResources.h"
#include "res/ResourceIds.h"
#include "xml/XmlLogFormat.h"

namespace corvantis {
namespace {

// One filter each, as "description|pattern". "*.*" alone would hide the
// names without a dot (access_log), so all files also match "*".
const wxString kAllFilesFilter = "All Files (*.*)|*.*;*";
const wxString kXmlFilesFilter = "Xml Files (*.xml)|*.xml";

// The list's column widths are pixels at the template font (four dialog
// units across are six pixels there); here they grow with the font, so
// their texts fit as they did there.
constexpr int kTemplatePixelsPerFourUnits = 6;

// How many skipped lines the note after a conversion names by number.
constexpr std::size_t kRejectedLinesNamed = 5;

// Widths in template pixels of the visitor table's columns; their headings
// are the analysis's own (kVisitorColumnHeadings).
constexpr int kColumnWidths[kVisitorColumnCount] = {120, 90, 90, 100, 180};

// How many lines a run skipped, why, and where the first ones are:
// "1000 lines read, 997 converted, 3 skipped (2 empty line, 1 no time
// stamp).\nFirst skipped lines: 4, 9, 12."
std::string SkippedLinesNote(const LineCounts& counts, const std::vector<std::uint64_t>& firstRejected) {
    std::string note = LineCountsText(counts) + ".";
    if (!firstRejected.empty()) {
        note += firstRejected.size() == 1 ? "\nSkipped line: " : "\nFirst skipped lines: ";
        for (std::size_t index = 0; index < firstRejected.size(); ++index) {
            note += (index ? ", " : "") + std::to_string(firstRejected[index]);
        }
        note += counts.linesSkipped > firstRejected.size() ? ", ..." : ".";
    }
    return note;
}

}  // namespace

// Runs on the worker: turns the engine's reports into posts to the main
// thread, progress only when its percentage changes (at most 101 a run).
class CMainDlg::RunObserver final : public ConversionObserver {
public:
    RunObserver(CMainDlg& dialog, std::uint64_t runId, std::string sourcePath)
        : m_dialog(dialog), m_runId(runId), m_sourcePath(std::move(sourcePath)) {}

    void OnStart(std::uint64_t sourceLength) override {
        m_length = sourceLength;
        if (m_length == 0) {
            // Compressed or piped: measure the progress in bytes of the file.
            std::error_code error;
            const auto size = std::filesystem::file_size(m_sourcePath, error);
            m_length = error ? 0 : size;
            m_bCountConsumed = true;
        }
        Post(0);
    }

    void OnProgress(std::uint64_t bytesRead, std::uint64_t sourceBytesConsumed) override {
        if (m_length == 0) return;
        const std::uint64_t position = m_bCountConsumed ? sourceBytesConsumed : bytesRead;
        const int percent = static_cast<int>(std::min<std::uint64_t>(100, position * 100 / m_length));
        if (percent != m_lastPercent) Post(percent);
    }

    void OnRejectedLine(const RejectedLine& rejected) override {
        if (m_firstRejected.size() < kRejectedLinesNamed) m_firstRejected.push_back(rejected.lineNumber);
    }

    void OnTotals(const std::string& visitors, const std::string& pages, const std::string& kb) override {
        m_dialog.CallAfter([dialog = &m_dialog, runId = m_runId, visitors, pages, kb] {
            dialog->ShowRunTotals(runId, visitors, pages, kb);
        });
    }

    // The numbers of the first few lines skipped; read once the run is over.
    const std::vector<std::uint64_t>& FirstRejected() const { return m_firstRejected; }

private:
    void Post(int percent) {
        m_lastPercent = percent;
        m_dialog.CallAfter([dialog = &m_dialog, runId = m_runId, percent] { dialog->ShowRunProgress(runId, percent); });
    }

    CMainDlg& m_dialog;
    const std::uint64_t m_runId;
    const std::string m_sourcePath;
    std::uint64_t m_length = 0;
    bool m_bCountConsumed = false;
    int m_lastPercent = -1;
    std::vector<std::uint64_t> m_firstRejected;
};

// Runs on the analysis worker: progress posted to the main thread when its
// percentage changes.
class CMainDlg::AnalysisPoster final : public AnalysisObserver {
public:
    AnalysisPoster(CMainDlg& dialog, std::uint64_t runId) : m_dialog(dialog), m_runId(runId) {}

    void OnStart(std::uint64_t fileLength) override {
        m_length = fileLength;
        Post(0);
    }
    void OnProgress(std::uint64_t bytesRead) override {
        if (m_length == 0) return;
        const int percent = static_cast<int>(std::min<std::uint64_t>(100, bytesRead * 100 / m_length));
        if (percent != m_lastPercent) Post(percent);
    }

private:
    void Post(int percent) {
        m_lastPercent = percent;
        m_dialog.CallAfter(
            [dialog = &m_dialog, runId = m_runId, percent] { dialog->ShowAnalysisProgress(runId, percent); });
    }

    CMainDlg& m_dialog;
    const std::uint64_t m_runId;
    std::uint64_t m_length = 0;
    int m_lastPercent = -1;
};

CMainDlg::CMainDlg(wxWindow* parent, ShellLauncher& launcher)
    : m_banner(launcher), m_linkAdvert(launcher), m_linkProduct(launcher), m_launcher(launcher) {
    const DialogTemplate& layout = MainDialogTemplate();
    Create(parent, IDD_MAIN_DIALOG, ToWx(layout.caption), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    // The template's font does not exist here; the platform's own GUI font
    // takes its place and the dialog units follow from it.
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    SetClientSize(ConvertDialogToPixels(wxSize(layout.width, layout.height)));
    CreateControls();
    FitChildrenToText(*this);
    SetUpVisitorColumns();

    AcceptDroppedFiles();

    m_hIcon = LoadApplicationIcon();
    SetIcons(m_hIcon);
    m_linkProduct.SetUrl(std::string(maker::downloadsUrl));
    m_linkAdvert.SetUrl(std::string(maker::downloadsUrl));
#ifdef __WXMSW__
    if (wxMenu* systemMenu = MSWGetSystemMenu()) {
        const wxString aboutText = LoadResourceText(IDS_ABOUTBOX);
        if (!aboutText.empty()) {
            systemMenu->AppendSeparator();
            systemMenu->Append(IDM_ABOUTBOX, aboutText);
        }
    }
#endif

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpen(); }, IDC_OPEN);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, IDC_SAVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnConvert(); }, IDC_CONVERT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnViewLog(); }, IDC_VIEW_LOG);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAnalize(); }, IDC_ANALIZE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { OnSysCommand(event.GetId()); }, IDM_ABOUTBOX, IDM_ABOUTBOX + 15);
    Bind(wxEVT_INIT_DIALOG, &CMainDlg::OnInitDialog, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainDlg::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CMainDlg::OnCharHook, this);
    Bind(wxEVT_CONTEXT_MENU, &CMainDlg::OnContextMenu, this);
    // Double-click or Enter on a row.
    m_listVisitors.Bind(wxEVT_LIST_ITEM_ACTIVATED,
                        [this](wxListEvent& event) { OnVisitorActivated(event.GetIndex()); });

    CentreOnScreen();
}

CMainDlg::~CMainDlg() {
    StopAnalysis();
    StopConversion();
}

void CMainDlg::CreateControls() {
    for (const ControlTemplate& row : MainDialogTemplate().controls) {
        const wxRect rect = TemplateRect(*this, row);
        switch (row.id) {
            case IDC_PROGRESS:
                m_progress.Create(this, row.id, 100, rect.GetPosition(), rect.GetSize(),
                                  wxGA_HORIZONTAL | wxGA_SMOOTH | wxBORDER_SIMPLE);
                break;
            case IDC_BANNER:
                m_banner.Create(this, row.id, wxNullBitmap, rect.GetPosition(), rect.GetSize(), wxBORDER_SUNKEN);
                m_banner.SetBitmap(TemplatePicture(IDB_BANNER, m_banner.GetClientSize()));
                break;
            case IDC_PRODUCT_LINK:
                m_linkProduct.Create(this, row.id, ToWx(row.text), rect.GetPosition(), rect.GetSize());
                break;
            case IDC_ADVERT_LINK:
                m_linkAdvert.Create(this, row.id, ToWx(row.text), rect.GetPosition(), rect.GetSize());
                break;
            case IDC_VISITOR_LIST: m_listVisitors.Create(this, row.id, rect.GetPosition(), rect.GetSize()); break;
            default: CreateTemplateControl(*this, row); break;
        }
    }
}

void CMainDlg::AcceptDroppedFiles() {
    for (const int id : {IDC_SOURCE_LOG, IDC_OUTPUT_XML, IDC_XML_LOG}) {
        if (wxWindow* field = FindWindow(id)) {
            // The window owns its drop target.
            field->SetDropTarget(new FileDrop([this, id](const std::string& path) { SetControlText(id, ToWx(path)); }));
        }
    }
    m_listVisitors.SetDropTarget(new FileDrop([this](const std::string& path) {
        SetControlText(IDC_XML_LOG, ToWx(path));
        OnAnalize();
    }));
}

void CMainDlg::SetUpVisitorColumns() {
    const int pixelsPerFourUnits = ConvertDialogToPixels(wxSize(4, 0)).x;
    for (int column = 0; column < kVisitorColumnCount; ++column) {
        const wxString heading = ToWx(kVisitorColumnHeadings[static_cast<std::size_t>(column)]);
        const int scaled = kColumnWidths[column] * pixelsPerFourUnits / kTemplatePixelsPerFourUnits;
        const int needed = m_listVisitors.GetTextExtent(heading).x + FromDIP(16);
        m_listVisitors.AppendColumn(heading, wxLIST_FORMAT_LEFT, std::max(scaled, needed));
        if (column == kColumnHost) m_nHostColumnWidth = std::max(scaled, needed);
    }
}

void CMainDlg::DoDataExchange(DataExchange& exchange) {
    exchange.Control(IDC_VISITOR_LIST, m_listVisitors);
    exchange.Control(IDC_BANNER, m_banner);
    exchange.Control(IDC_ADVERT_LINK, m_linkAdvert);
    exchange.Control(IDC_PRODUCT_LINK, m_linkProduct);
    exchange.Control(IDC_PROGRESS, m_progress);
    exchange.Text(IDC_SOURCE_LOG, m_strSourceLog);
    exchange.Text(IDC_OUTPUT_XML, m_strOutputXml);
    exchange.Check(IDC_LOCAL_TIME, m_bLocalTime);
    exchange.Text(IDC_XML_LOG, m_strXmlLog);
    exchange.Check(IDC_SHOW_IN_BROWSER, m_bShowInBrowser);
}

bool CMainDlg::UpdateData(bool saveAndValidate) {
    DataExchange exchange(*this, saveAndValidate);
    DoDataExchange(exchange);
    return true;
}

bool CMainDlg::TransferDataToWindow() {
    return UpdateData(false);
}

bool CMainDlg::TransferDataFromWindow() {
    return UpdateData(true);
}

void CMainDlg::OnInitDialog(wxInitDialogEvent&) {
    // Not skipped: this is the whole initialisation, the first exchange included.
    UpdateData(false);
    if (wxWindow* first = FindWindow(IDC_SOURCE_LOG)) first->SetFocus();
}

void CMainDlg::EndModal(int returnCode) {
    StopAnalysis();
    StopConversion();
    wxDialog::EndModal(returnCode);
}

void CMainDlg::OnClose(wxCloseEvent& event) {
    StopAnalysis();
    StopConversion();
    event.Skip();  // the dialog's own closing: the modal run ends
}

bool CMainDlg::VisitorListHasFocus() const {
    const wxWindow* focus = FindFocus();
    return focus && (focus == &m_listVisitors || focus->GetParent() == &m_listVisitors);
}

void CMainDlg::OnCharHook(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE: Close(); return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            // In the table Enter opens the focused row's visitor; elsewhere
            // it stays the default button's.
            if (VisitorListHasFocus() && event.GetModifiers() == wxMOD_NONE) {
                const long item = m_listVisitors.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
                if (item >= 0) OnVisitorActivated(item);
                return;
            }
            event.Skip();
            return;
        case WXK_F1: OnSysCommand(IDM_ABOUTBOX); return;
        default: event.Skip(); return;
    }
}

std::unique_ptr<wxMenu> CMainDlg::CreateContextMenu() const {
    auto menu = std::make_unique<wxMenu>();
    menu->Append(IDM_ABOUTBOX, LoadResourceText(IDS_ABOUTBOX));
    return menu;
}

void CMainDlg::OnContextMenu(wxContextMenuEvent& event) {
    // Only the background and the banner lead to the About menu; every other
    // control (an edit's Cut/Copy/Paste above all) keeps its own menu.
    const wxObject* source = event.GetEventObject();
    if (source != this && source != &m_banner) {
        event.Skip();
        return;
    }
    const std::unique_ptr<wxMenu> menu = CreateContextMenu();
    const wxPoint at = event.GetPosition();
    PopupMenu(menu.get(), at == wxDefaultPosition ? at : ScreenToClient(at));
}

void CMainDlg::OnSysCommand(int id) {
    if ((id & 0xFFF0) != IDM_ABOUTBOX) return;
    CAboutDlg about(this, m_launcher);
    about.ShowModal();
}

void CMainDlg::SetControlText(int id, const wxString& text) {
    wxWindow* control = FindWindow(id);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
        edit->ChangeValue(text);
    } else if (auto* label = dynamic_cast<wxStaticTextBase*>(control)) {
        label->SetLabelText(text);
    }
}

// File choosers -------------------------------------------------------------

void CMainDlg::RunFileChooser(bool save, const wxString& filter, std::string& member) {
    UpdateData(true);  // keeps what was typed into any edit
    // The chooser may move the process's current directory while the user
    // browses; nothing else of the program expects that. A current folder
    // that was removed is worth no report, neither here nor in the chooser,
    // which starts from it: the toolkit's own error boxes stay shut.
    const wxLogNull quiet;
    const wxString currentDirectory = wxGetCwd();
    {
        wxFileDialog chooser(this, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString, filter,
                             save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN);
        if (chooser.ShowModal() == wxID_OK) {
            const wxString path = chooser.GetPath();
            member = FromWx(path);
            if (save && wxFileName(path).GetExt().empty()) member += ".xml";
        }
    }
    wxSetWorkingDirectory(currentDirectory);
    UpdateData(false);
}

void CMainDlg::OpenGivenFile(const std::string& path) {
    if (!FileLooksLikeXmlLog(path)) {
        m_strSourceLog = path;
        TransferDataToWindow();
        return;
    }
    m_strXmlLog = path;
    TransferDataToWindow();
    CallAfter([this] { OnAnalize(); });
}

void CMainDlg::OnOpen() {
    RunFileChooser(false, kAllFilesFilter, m_strSourceLog);
}

void CMainDlg::OnSave() {
    RunFileChooser(true, kXmlFilesFilter, m_strOutputXml);
}

void CMainDlg::OnBrowse() {
    RunFileChooser(false, kXmlFilesFilter, m_strXmlLog);
}

// Conversion ----------------------------------------------------------------

bool CMainDlg::ParseLogLine(std::string_view line, CAccessLogRecord& record) const {
    return ReadCombinedLine(line, record, m_bLocalTime) == LineRejection::Accepted;
}

std::string CMainDlg::NormalizeLogTime(std::string_view dateToken, std::string_view zoneToken) {
    return corvantis::NormalizeLogTime(dateToken, zoneToken);
}

bool CMainDlg::FindVisitor(const std::string& host) {
    if (m_bConverting) return false;
    // The run builds no tree (its compact model is gone when it ends), so the
    // converted log is read back into the cursor the first time it is asked
    // for; a scan from the first visitor, as nothing keeps an index of it.
    m_xmlConvert.ResetToDocument();
    if (!m_xmlConvert.FindElement(xmllog::dataroot)) {
        if (m_strConvertedXml.empty() || !m_xmlConvert.LoadFromFile(m_strConvertedXml)) return false;
        m_xmlConvert.ResetToDocument();
        if (!m_xmlConvert.FindElement(xmllog::dataroot)) return false;
    }
    if (!m_xmlConvert.EnterElement()) return false;
    while (m_xmlConvert.FindElement()) {
        if (m_xmlConvert.GetAttributeText(xmllog::host) == host) return true;
    }
    return false;
}

void CMainDlg::OnConvert() {
    UpdateData(true);  // during a run this refreshes the local-time option too
    if (m_bConverting) return;
    if (m_strSourceLog.empty() || m_strOutputXml.empty()) {
        ShowMessage(this, "Empty Input parameters!");
        return;
    }
    JoinWorker();

    // The worker gets copies of what it reads, except the two options it
    // reads while it runs.
    ConversionOptions options;
    // The engine reads and writes "-" as the standard streams, which belong
    // to the command line; here it is a file of that name in the current folder.
    options.sourcePaths = {m_strSourceLog == "-" ? "./-" : m_strSourceLog};
    options.outputPath = m_strOutputXml == "-" ? "./-" : m_strOutputXml;
    options.localTime = &m_bLocalTime;
    options.cancel = &m_bCancel;
    m_bCancel = false;
    m_xmlConvert.SetDocumentText({});  // the previous run's log, if it was read back
    m_strConvertedXml.clear();
    m_bConverting = true;  // before the worker exists: no second run can slip in
    const std::uint64_t runId = ++m_nRunId;
    try {
        m_worker = std::thread(&CMainDlg::ConvertThreadProc, this, std::move(options), runId);
    } catch (...) {
        m_bConverting = false;
        throw;
    }
}

void CMainDlg::ConvertThreadProc(CMainDlg* dialog, ConversionOptions options, std::uint64_t runId) {
    dialog->ConvertLog(options, runId);
}

bool CMainDlg::ConvertLog(const ConversionOptions& options, std::uint64_t runId) {
    RunObserver observer(*this, runId, options.sourcePaths.front());
    try {
        const ConversionSummary summary = corvantis::ConvertLog(options, observer);
        CallAfter([this, runId, summary, savedPath = options.outputPath, firstRejected = observer.FirstRejected()] {
            FinishConversion(runId, summary, savedPath, firstRejected);
        });
        return !summary.cancelled;
    } catch (const std::exception& error) {
        CallAfter([this, runId, reason = std::string(error.what())] { FailConversion(runId, reason); });
        return false;
    }
}

void CMainDlg::ShowRunProgress(std::uint64_t runId, int percent) {
    if (runId != m_nRunId) return;
    m_progress.SetValue(percent);
}

void CMainDlg::ShowRunTotals(std::uint64_t runId, const std::string& visitors, const std::string& pages,
                             const std::string& kb) {
    if (runId != m_nRunId) return;
    // The totals now describe the new log; rows of another file would sit
    // under them as if they were its.
    m_listVisitors.DeleteAllRows();
    SetControlText(IDC_TOTAL_VISITORS, ToWx(visitors));
    SetControlText(IDC_TOTAL_PAGES, ToWx(pages));
    SetControlText(IDC_TOTAL_KB, ToWx(kb));
}

void CMainDlg::FinishConversion(std::uint64_t runId, const ConversionSummary& summary, const std::string& savedPath,
                                const std::vector<std::uint64_t>& firstRejected) {
    if (runId != m_nRunId) return;
    JoinWorker();  // its last act was this post
    m_bConverting = false;
    if (summary.cancelled) {
        m_progress.SetValue(0);
        return;
    }
    m_progress.SetValue(100);
    ShowMessage(this, "Apache Log Converted to XML!");
    // Skipped lines are never silent; a run that skipped none says no more.
    if (summary.linesSkipped > 0) ShowMessage(this, ToWx(SkippedLinesNote(summary, firstRejected)));
    // The path the run saved to, which a Convert press during the run may
    // have changed in the edit since.
    m_strXmlLog = savedPath;
    m_strConvertedXml = savedPath;
    m_progress.SetValue(0);
    SetControlText(IDC_XML_LOG, ToWx(m_strXmlLog));
    if (m_bShowInBrowser) OnViewLog();
    m_progress.SetValue(100);
}

void CMainDlg::FailConversion(std::uint64_t runId, const std::string& reason) {
    if (runId != m_nRunId) return;
    JoinWorker();
    m_bConverting = false;
    m_progress.SetValue(0);
    ShowMessage(this, ToWx(reason), true);
}

void CMainDlg::StopConversion() {
    ++m_nRunId;
    if (m_worker.joinable()) {
        m_bCancel = true;
        m_worker.join();
    }
    m_bCancel = false;
    m_bConverting = false;
}

void CMainDlg::JoinWorker() {
    if (m_worker.joinable()) m_worker.join();
}

void CMainDlg::ReadXmlLogField() {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(IDC_XML_LOG))) m_strXmlLog = FromWx(edit->GetValue());
}

void CMainDlg::OnViewLog() {
    ReadXmlLogField();  // what the field shows is what opens
    if (m_strXmlLog.empty()) {
        ShowMessage(this, "XML Log Path Invalid");
        return;
    }
    m_launcher.OpenDocument(m_strXmlLog);  // a file nothing can show is not reported
}

// Analysis ------------------------------------------------------------------

void CMainDlg::ClearAnalysis() {
    m_listVisitors.DeleteAllRows();
    for (const int id : {IDC_TOTAL_VISITORS, IDC_TOTAL_PAGES, IDC_TOTAL_KB}) SetControlText(id, wxEmptyString);
}

void CMainDlg::OnAnalize() {
    ReadXmlLogField();  // the rows shown are always those of the path the field shows
    // A press during a run starts over with what the field shows now.
    StopAnalysis();
    // The totals and the table describe one file: whatever fails below
    // leaves neither of them describing the previous one.
    ClearAnalysis();
    if (m_strXmlLog.empty()) {
        ShowMessage(this, "XML Log Path Invalid");
        return;
    }
    // The file is read on a worker, so that a large log leaves the window
    // responsive; the rows arrive when the whole file has been read.
    m_bCancelAnalysis = false;
    const std::uint64_t runId = ++m_nAnalysisId;
    m_analysisWorker = std::thread([this, runId, path = m_strXmlLog] {
        AnalysisPoster observer(*this, runId);
        auto result = std::make_shared<AnalysisResult>();
        try {
            *result = AnalyzeXmlLogFile(path, &observer, &m_bCancelAnalysis);
        } catch (const std::exception& error) {  // memory exhausted by a huge log
            result->loaded = false;
            result->error = path + ": " + error.what();
        }
        CallAfter([this, runId, path, result] { FinishAnalysis(runId, path, *result); });
    });
}

void CMainDlg::ShowAnalysisProgress(std::uint64_t runId, int percent) {
    // A conversion's progress, when one runs, keeps the bar.
    if (runId != m_nAnalysisId || m_bConverting) return;
    m_progress.SetValue(percent);
}

void CMainDlg::FinishAnalysis(std::uint64_t runId, const std::string& path, AnalysisResult& result) {
    if (runId != m_nAnalysisId) return;
    JoinAnalysis();  // its last act was this post
    if (!m_bConverting) m_progress.SetValue(100);
    if (result.cancelled) return;
    if (!result.Succeeded()) {
        ShowMessage(this, ToWx(result.error), true);
        return;
    }
    m_strAnalysedPath = path;
    SetControlText(IDC_TOTAL_VISITORS, ToWx(result.totalVisitors));
    SetControlText(IDC_TOTAL_PAGES, ToWx(result.totalPages));
    SetControlText(IDC_TOTAL_KB, ToWx(result.totalKB));
    m_listVisitors.SetRows(std::move(result.rows));
    // Host names and IPv6 addresses are wider than the column the template
    // gives; it widens to them, up to the length of the longest IPv6 text
    // form (45 characters). Longer host names show cut, as before.
    const int widest = m_listVisitors.GetTextExtent(wxString('0', 45)).x + FromDIP(16);
    m_listVisitors.FitHostColumn(m_nHostColumnWidth, widest);
}

void CMainDlg::OnVisitorActivated(long item) {
    if (item < 0 || static_cast<std::size_t>(item) >= m_listVisitors.RowCount()) return;
    const VisitorRow& row = m_listVisitors.RowAt(item);
    // The rows came from m_strAnalysedPath, whatever the field shows now;
    // only that visitor's element is read.
    VisitorVisits visits;
    {
        wxBusyCursor busy;
        visits = ReadVisitorVisits(m_strAnalysedPath, row);
    }
    if (!visits.ok) {
        ShowMessage(this, ToWx(visits.error), true);
        return;
    }
    VisitorWindow window(this, row.host, std::move(visits.visits));
    window.ShowModal();
}

void CMainDlg::StopAnalysis() {
    ++m_nAnalysisId;
    if (m_analysisWorker.joinable()) {
        m_bCancelAnalysis = true;
        m_analysisWorker.join();
    }
    m_bCancelAnalysis = false;
}

void CMainDlg::JoinAnalysis() {
    if (m_analysisWorker.joinable()) m_analysisWorker.join();
}

}  // namespace corvantis
