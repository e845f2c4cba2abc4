#include "app/GuiMain.h"

#include <wx/init.h>

#include "app/LogToolApp.h"

namespace corvantis {

int RunGui(int argc, char** argv) {
    // The toolkit owns the application object and deletes it at clean-up.
    wxApp::SetInstance(new CLogToolApp);
    return wxEntry(argc, argv);
}

}  // namespace corvantis
