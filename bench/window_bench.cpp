// window_bench XML_LOG [ACCESS_LOG]
// How long the window takes to show a large XML log: Analize from the click
// to the painted table, a sort by each kind of column, and scrolling through
// the table a page at a time; with ACCESS_LOG also a conversion through the
// window, into a temporary file. Needs a display (window_bench.sh starts
// Xvfb).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "app/MainDlg.h"
#include "app/ShellLauncher.h"
#include "res/ResourceIds.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// VmHWM in /proc/self/status is the peak resident set in kB: substr(6) drops "VmHWM:", and stol
// skips the leading blanks and stops at " kB". Returns -1 where the line is absent.
long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Answers every wxMessageDialog with OK after printing its text to stderr, so that a message box
// cannot stall the unattended run; wxID_NONE lets any other dialog show normally.
class FailOnMessage final : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog)) {
            std::fprintf(stderr, "message: %s\n", message->GetMessage().utf8_str().data());
            return wxID_OK;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// Opens nothing and reports failure for each request, so the dialog never starts another program
// during the run.
class NoLauncher final : public corvantis::ShellLauncher {
public:
    bool OpenUrl(const std::string&) override { return false; }
    bool OpenDocument(const std::string&) override { return false; }
};

// Twenty rounds of event processing, each followed by a 5 ms sleep, so that at least 100 ms pass
// while the dialog finishes showing before anything is timed.
void Settle() {
    for (int round = 0; round < 20; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class BenchApp final : public wxApp {
public:
    // No window is created here; all the work runs in OnRun.
    bool OnInit() override { return true; }

    int OnRun() override {
        // argc counts the program name, so 2 means an XML log alone and 3 adds an access log.
        if (argc != 2 && argc != 3) {
            std::fprintf(stderr, "usage: window_bench XML_LOG [ACCESS_LOG]\n");
            return 2;
        }
        FailOnMessage hook;
        // Registered before ShowModal so that message boxes during the run are caught;
        // unregistered once ShowModal returns.
        hook.Register();
        NoLauncher launcher;
        corvantis::CMainDlg dialog(nullptr, launcher);
        int status = 0;
        // CallAfter runs the lambda from inside ShowModal's event loop, once the dialog is up; the
        // lambda ends with EndModal, which makes ShowModal return, and it sets `status` through
        // the reference capture.
        dialog.CallAfter([&] {
            Settle();
            // ChangeValue sets the path without sending a text-change event.
            dynamic_cast<wxTextCtrl*>(dialog.FindWindow(corvantis::IDC_XML_LOG))->ChangeValue(argv[1]);
            dialog.UpdateData(true);
            // GetVisitorList gives a const reference, but sorting and scrolling need the list
            // itself.
            auto& list = const_cast<corvantis::VisitorListCtrl&>(dialog.GetVisitorList());

            auto start = Clock::now();
            dialog.OnAnalize();
            // The file is read on a worker; its rows arrive in a post.
            while (dialog.IsAnalysing()) {
                // The loop polls every 1 ms, handling pending events so that the post carrying the
                // rows is delivered before IsAnalysing turns false.
                wxTheApp->ProcessPendingEvents();
                wxYield();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            list.Update();  // paints the first page now
            const double shown = Seconds(start);
            std::printf("visitors shown                 %zu\n", list.RowCount());
            std::printf("Analize to painted table       %.3f s\n", shown);
            // An empty table sets the exit status to 1 for the calling script, but the remaining
            // timings still run.
            if (list.RowCount() == 0) status = 1;

            // Each sort is timed together with the repaint that Update forces.
            for (int column : {corvantis::kColumnHost, corvantis::kColumnBytes, corvantis::kColumnFirstVisit}) {
                start = Clock::now();
                list.SortByColumn(column);
                list.Update();
                std::printf("sort by column %d and paint     %.3f s\n", column, Seconds(start));
            }

            // max(1, ...) keeps the step above zero when GetCountPerPage gives 0 or less.
            const int page = std::max(1, list.GetCountPerPage());
            const int pages = 200;
            start = Clock::now();
            for (int step = 1; step <= pages; ++step) {
                // Each step jumps 50 pages further, clamped to the last row: with 30 rows per
                // page, steps 1, 2 and 3 go to rows 1500, 3000 and 4500. The total is divided by
                // 200 to give a time per step.
                list.EnsureVisible(std::min<long>(list.GetItemCount() - 1, long(step) * page * 50));
                list.Update();
            }
            std::printf("scroll and paint, per page     %.2f ms (%d pages of %d rows)\n", Seconds(start) * 1000 / pages,
                        pages, page);
            if (argc == 3) {
                // The converted log goes to the temporary directory and is deleted after timing.
                const std::string output = (std::filesystem::temp_directory_path() / "window_bench.xml").string();
                dynamic_cast<wxTextCtrl*>(dialog.FindWindow(corvantis::IDC_SOURCE_LOG))->ChangeValue(argv[2]);
                dynamic_cast<wxTextCtrl*>(dialog.FindWindow(corvantis::IDC_OUTPUT_XML))->ChangeValue(output);
                start = Clock::now();
                // The conversion is started as a click on Convert would start it, by handing a
                // button event to the dialog's handler; ProcessEvent handles it at once.
                wxCommandEvent convert(wxEVT_BUTTON, corvantis::IDC_CONVERT);
                dialog.GetEventHandler()->ProcessEvent(convert);
                while (dialog.IsConverting()) {
                    wxTheApp->ProcessPendingEvents();
                    wxYield();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                std::printf("conversion through the window  %.3f s\n", Seconds(start));
                std::remove(output.c_str());
            }
            // KiB divided by 1024 gives MiB.
            std::printf("peak resident memory           %.0f MiB\n", static_cast<double>(PeakRssKiB()) / 1024.0);
            dialog.EndModal(wxID_OK);
        });
        // Blocks until the lambda calls EndModal.
        dialog.ShowModal();
        hook.Unregister();
        return status;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The instance is set before wxEntry, which then calls OnInit and OnRun and returns OnRun's
    // status.
    wxApp::SetInstance(new BenchApp);  // the toolkit owns it
    return wxEntry(argc, argv);
}
