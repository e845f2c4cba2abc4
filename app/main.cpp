// corvantis-gui: the window alone, started by `corvantis` (see
// cli/WindowProgram.h) with no argument or the one file to open.
#include "app/GuiMain.h"
#include "base/CleanupOnSignal.h"

int main(int argc, char** argv) {
    // An interrupted save removes its temporary file and exits with 128 +
    // the signal number.
    corvantis::InstallCleanupSignalHandlers();
    return corvantis::RunGui(argc, argv);
}
