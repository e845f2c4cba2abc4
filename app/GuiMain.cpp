#include "app/GuiMain.h"

#include <wx/init.h>

#include "app/LogToolApp.h"

namespace corvantis {

int RunGui(int argc, char** argv) {
    // The toolkit owns the application object and deletes it at clean-up.
    wxApp::SetInstance(new CLogToolApp);
    const int status = wxEntry(argc, argv);
    return status < 0 ? 1 : status;  // the toolkit could not start
}

}  // namespace corvantis
