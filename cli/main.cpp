// The one executable: a subcommand runs headless and never opens the display;
// no arguments opens the window (when built with it).
#include "base/CleanupOnSignal.h"
#include "cli/CommandLine.h"

#ifdef CORVANTIS_WITH_GUI
#include "app/GuiMain.h"
#endif

int main(int argc, char** argv) {
    // Both front ends: an interrupted save or conversion removes its
    // temporary files and exits with 128 + the signal number.
    corvantis::InstallCleanupSignalHandlers();
#ifdef CORVANTIS_WITH_GUI
    if (!corvantis::IsCommandLineInvocation(argc, argv)) return corvantis::RunGui(argc, argv);
#endif
    return corvantis::RunCommandLine(argc, argv);
}
