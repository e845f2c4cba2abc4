#include "app/LogToolApp.h"

#include <exception>

#include "app/AppResources.h"
#include "app/MainDlg.h"
#include "app/ShellLauncher.h"
#include "app/WxText.h"

namespace corvantis {

int CLogToolApp::OnRun() {
    // The toolkit would report an OnInit() that returns false as a failed
    // start, so the dialog runs here instead and its end ends the program.
    SystemShellLauncher launcher;
    CMainDlg dialog(nullptr, launcher);
    SetTopWindow(&dialog);
    dialog.ShowModal();
    SetTopWindow(nullptr);
    return 0;
}

bool CLogToolApp::OnExceptionInMainLoop() {
    try {
        throw;
    } catch (const std::exception& error) {
        ShowMessage(GetTopWindow(), ToWx(error.what()), true);
        return true;
    }
}

}  // namespace corvantis
