#pragma once
// The application object: it runs the main dialog modally and lets the
// program end when the dialog closes. There is no main loop of its own.

#include <string>
#include <utility>

#include <wx/app.h>

namespace corvantis {

class CLogToolApp final : public wxApp {
public:
    // `fileToOpen`, when not empty, is opened in the dialog as it shows.
    explicit CLogToolApp(std::string fileToOpen = {}) : m_fileToOpen(std::move(fileToOpen)) {}

    // Starts the toolkit. Without a display it says so in one line on
    // standard error, instead of the toolkit's own report, and fails.
    bool Initialize(int& argCount, wxChar** args) override;
    // The whole program: the main dialog's modal run. Returns the exit
    // status, 0, when the dialog has closed.
    int OnRun() override;
    // The last stop for an error that escaped a handler: shown, and the
    // program goes on.
    bool OnExceptionInMainLoop() override;

private:
    std::string m_fileToOpen;
};

}  // namespace corvantis
