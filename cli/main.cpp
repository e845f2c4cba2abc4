// `corvantis`: a command runs headless and never opens the display; no
// command, or one file to open, starts the window program when it is
// installed.
#include "base/CleanupOnSignal.h"
#include "cli/CommandLine.h"
#include "cli/WindowProgram.h"

int main(int argc, char** argv) {
    if (!corvantis::IsCommandLineInvocation(argc, argv)) {
        if (const auto window = corvantis::FindWindowProgram()) return corvantis::StartWindowProgram(*window, argv);
    }
    // An interrupted save or conversion removes its temporary files and
    // exits with 128 + the signal number.
    corvantis::InstallCleanupSignalHandlers();
    return corvantis::RunCommandLine(argc, argv);
}
