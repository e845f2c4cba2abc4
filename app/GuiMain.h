#pragma once
// The window's entry point; the only place that starts the toolkit.

namespace corvantis {

// Opens the main dialog and returns the exit status when it closes. A file
// given as the one argument is opened in it (see CMainDlg::OpenGivenFile).
int RunGui(int argc, char** argv);

}  // namespace corvantis
