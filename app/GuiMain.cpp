#include "app/GuiMain.h"

#include <algorithm>
#include <string>
#include <utility>

#include <wx/init.h>

#include "app/LogToolApp.h"

namespace corvantis {

int RunGui(int argc, char** argv) {
    // The file is the dialog's; the toolkit's own option parser would
    // refuse it as an unexpected parameter, so it sees the program name alone.
    std::string fileToOpen = argc > 1 ? argv[1] : "";
    int toolkitArgc = std::min(argc, 1);
    // The toolkit owns the application object and deletes it at clean-up.
    wxApp::SetInstance(new CLogToolApp(std::move(fileToOpen)));
    const int status = wxEntry(toolkitArgc, argv);
    return status < 0 ? 1 : status;  // the toolkit could not start
}

}  // namespace corvantis
