// corvantis_screenshot SOURCE.log OUTPUT.xml PICTURE.png [ABOUT.png]
// corvantis_screenshot --analyse XML_LOG PICTURE.png VISITOR.png
// Opens the main dialog, converts SOURCE.log into OUTPUT.xml through it,
// analyses the result and saves a picture of the window (and, when asked, of
// the About box). With --analyse it analyses XML_LOG alone, sorts the table
// by visits, most first, and also saves the visits of the first visitor.
// Run on a display of its own (scripts/screenshot.sh starts one); message
// boxes are answered.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/AboutDlg.h"
#include "app/MainDlg.h"
#include "app/ShellLauncher.h"
#include "app/VisitorWindow.h"
#include "res/ResourceIds.h"

namespace {

class AnswerMessages final : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override { return dynamic_cast<wxMessageDialog*>(dialog) ? wxID_OK : wxID_NONE; }
    void Exit(wxDialog*) override {}
};

class NoLauncher final : public corvantis::ShellLauncher {
public:
    bool OpenUrl(const std::string&) override { return false; }
    bool OpenDocument(const std::string&) override { return false; }
};

void PumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Saves what `window` shows on the screen.
long Capture(const wxWindow& window, const wxString& picture) {
    const wxRect rect = window.GetScreenRect();
    return wxExecute(wxString::Format("import -window root -crop %dx%d+%d+%d +repage %s", rect.width, rect.height,
                                      rect.x, rect.y, picture),
                     wxEXEC_SYNC | wxEXEC_NODISABLE);
}

void Click(corvantis::CMainDlg& dialog, int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(dialog.FindWindow(id));
    dialog.FindWindow(id)->GetEventHandler()->ProcessEvent(event);
}

class ScreenshotApp final : public wxApp {
public:
    bool OnInit() override { return true; }

    int OnRun() override {
        if (argc == 5 && argv[1] == wxString("--analyse")) return AnalyseOnly();
        if (argc != 4 && argc != 5) {
            std::fprintf(stderr, "usage: corvantis_screenshot SOURCE.log OUTPUT.xml PICTURE.png [ABOUT.png]\n");
            return 2;
        }
        AnswerMessages answer;
        answer.Register();
        NoLauncher launcher;
        corvantis::CMainDlg dialog(nullptr, launcher);
        long status = 1;
        // Modal, as the program runs it: only then does the window get the
        // focus and its active look on a display without a window manager.
        dialog.CallAfter([&] {
            PumpFor(std::chrono::milliseconds(300));
            dynamic_cast<wxTextCtrl*>(dialog.FindWindow(corvantis::IDC_SOURCE_LOG))->ChangeValue(argv[1]);
            dynamic_cast<wxTextCtrl*>(dialog.FindWindow(corvantis::IDC_OUTPUT_XML))->ChangeValue(argv[2]);
            Click(dialog, corvantis::IDC_CONVERT);
            while (dialog.IsConverting()) PumpFor(std::chrono::milliseconds(20));
            Click(dialog, corvantis::IDC_ANALIZE);
            while (dialog.IsAnalysing()) PumpFor(std::chrono::milliseconds(20));
            PumpFor(std::chrono::milliseconds(700));
            status = Capture(dialog, argv[3]);
            if (argc == 5) {
                corvantis::CAboutDlg about(&dialog, launcher);
                about.CallAfter([&] {
                    PumpFor(std::chrono::milliseconds(500));
                    status = std::max(status, Capture(about, argv[4]));
                    about.EndModal(wxID_OK);
                });
                about.ShowModal();
            }
            dialog.EndModal(wxID_OK);
        });
        dialog.ShowModal();
        answer.Unregister();
        return status == 0 ? 0 : 1;
    }

private:
    int AnalyseOnly() {
        AnswerMessages answer;
        answer.Register();
        NoLauncher launcher;
        corvantis::CMainDlg dialog(nullptr, launcher);
        long status = 1;
        dialog.CallAfter([&] {
            PumpFor(std::chrono::milliseconds(300));
            dynamic_cast<wxTextCtrl*>(dialog.FindWindow(corvantis::IDC_XML_LOG))->ChangeValue(argv[2]);
            Click(dialog, corvantis::IDC_ANALIZE);
            while (dialog.IsAnalysing()) PumpFor(std::chrono::milliseconds(20));
            auto& list = const_cast<corvantis::VisitorListCtrl&>(dialog.GetVisitorList());
            list.SortByColumn(corvantis::kColumnVisits);
            list.SortByColumn(corvantis::kColumnVisits);
            list.SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            list.SetFocus();
            PumpFor(std::chrono::milliseconds(700));
            status = Capture(dialog, argv[3]);
            // The visitor window, as a double-click on the first row opens it.
            dialog.CallAfter([&] {
                PumpFor(std::chrono::milliseconds(500));
                for (wxWindow* window : wxTopLevelWindows) {
                    if (auto* visitor = dynamic_cast<corvantis::VisitorWindow*>(window)) {
                        status = std::max(status, Capture(*visitor, argv[4]));
                        visitor->EndModal(wxID_CLOSE);
                    }
                }
            });
            dialog.OnVisitorActivated(0);
            dialog.EndModal(wxID_OK);
        });
        dialog.ShowModal();
        answer.Unregister();
        return status == 0 ? 0 : 1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new ScreenshotApp);  // the toolkit owns it
    return wxEntry(argc, argv);
}
