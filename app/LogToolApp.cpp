#include "app/LogToolApp.h"

#include <cstdio>
#include <exception>

#include <wx/log.h>

#include "app/AppResources.h"
#include "app/MainDlg.h"
#include "app/ShellLauncher.h"
#include "app/WxText.h"

namespace corvantis {

bool CLogToolApp::Initialize(int& argCount, wxChar** args) {
    bool started = false;
    {
        // The toolkit would show its failure in a message box, which
        // cannot open without a display either.
        wxLogNull quiet;
        started = wxApp::Initialize(argCount, args);
    }
    if (!started) {
        std::fputs("corvantis: no display could be opened; `corvantis --help` lists the commands that need none\n",
                   stderr);
    }
    return started;
}

int CLogToolApp::OnRun() {
    // The toolkit would report an OnInit() that returns false as a failed
    // start, so the dialog runs here instead and its end ends the program.
    SystemShellLauncher launcher;
    CMainDlg dialog(nullptr, launcher);
    if (!m_fileToOpen.empty()) dialog.OpenGivenFile(m_fileToOpen);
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
