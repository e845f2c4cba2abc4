// The window tests' entry: starts the toolkit once for the whole binary.
// Listing the tests (CTest's discovery at build time) needs no display; with
// no display at all every test skips.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/modalhook.h>

#include "app/MainDlg.h"

namespace {

class GuiTestApp final : public wxApp {
public:
    bool OnInit() override { return true; }  // no command line of its own
};

// A dialog shown outside any wxTEST_DIALOG would wait for a user forever.
// Only the main dialog, whose own modal run a test may drive, goes through.
class DismissUnexpectedDialogs final : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        if (dynamic_cast<corvantis::CMainDlg*>(dialog)) return wxID_NONE;
        ADD_FAILURE() << "unexpected modal dialog \"" << dialog->GetTitle().utf8_string() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

// Now and then the toolkit fails to connect to a busy Xvfb server; a test
// binary that then skipped everything would pass unseen. It starts afresh a
// few times before it gives up.
void RetryWhenTheDisplayWasThere(char** originalArgv) {
    const char* display = std::getenv("DISPLAY");
    const char* attemptText = std::getenv("CORVANTIS_GUI_TEST_ATTEMPT");
    const int attempt = attemptText ? std::atoi(attemptText) : 0;
    if (!display || !*display || attempt >= 3) return;
    setenv("CORVANTIS_GUI_TEST_ATTEMPT", std::to_string(attempt + 1).c_str(), 1);
    std::fprintf(stderr, "the toolkit did not start on display %s; trying again\n", display);
    usleep(200 * 1000);
    execv("/proc/self/exe", originalArgv);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> originalArgv(argv, argv + argc);
    originalArgv.push_back(nullptr);
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    // The file choosers would store their settings for a desktop session
    // that the test display does not have.
    setenv("GSETTINGS_BACKEND", "memory", 0);
    wxApp::SetInstance(new GuiTestApp);  // owned by the toolkit from here
    const bool started = wxEntryStart(argc, argv) && wxTheApp && wxTheApp->CallOnInit();
    if (!started) {
        RetryWhenTheDisplayWasThere(originalArgv.data());
        // The tests see no application and skip.
        wxApp::SetInstance(nullptr);
        return RUN_ALL_TESTS();
    }
    wxSetAssertHandler(FailOnAssert);
    DismissUnexpectedDialogs fallback;
    fallback.Register();
    const int result = RUN_ALL_TESTS();
    fallback.Unregister();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
