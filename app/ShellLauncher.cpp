#include "app/ShellLauncher.h"

#include <wx/utils.h>

#include "app/WxText.h"

namespace corvantis {

bool SystemShellLauncher::OpenUrl(const std::string& url) {
    return wxLaunchDefaultBrowser(ToWx(url));
}

bool SystemShellLauncher::OpenDocument(const std::string& path) {
    return wxLaunchDefaultApplication(ToWx(path));
}

}  // namespace corvantis
