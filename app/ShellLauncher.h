#pragma once
// How the window hands a web address to the browser or a file to the program
// associated with it. An interface, so tests can record the requests instead
// of starting other programs.

#include <string>

namespace corvantis {

class ShellLauncher {
public:
    virtual ~ShellLauncher() = default;
    // Both return whether the request was handed over; callers do not report
    // a failure (nothing is shown when no browser or viewer is available).
    virtual bool OpenUrl(const std::string& url) = 0;
    virtual bool OpenDocument(const std::string& path) = 0;
};

// The desktop's default browser and default application.
class SystemShellLauncher final : public ShellLauncher {
public:
    bool OpenUrl(const std::string& url) override;
    bool OpenDocument(const std::string& path) override;
};

}  // namespace corvantis
