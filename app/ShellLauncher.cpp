#include "app/ShellLauncher.h"

#include <wx/log.h>
#include <wx/utils.h>

#include "app/WxText.h"

namespace corvantis {

// The toolkit reports a failed launch in a message box of its own; nothing
// is reported there, so its log is silenced for the call.

bool SystemShellLauncher::OpenUrl(const std::string& url) {
    wxLogNull quiet;
    return wxLaunchDefaultBrowser(ToWx(url));
}

bool SystemShellLauncher::OpenDocument(const std::string& path) {
    wxLogNull quiet;
    return wxLaunchDefaultApplication(ToWx(path));
}

}  // namespace corvantis
