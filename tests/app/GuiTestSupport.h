#pragma once
// Helpers of the window tests: a display check, event pumping, interception
// of modal dialogs through the toolkit's own test hooks, and a launcher that
// records instead of starting programs.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "app/ShellLauncher.h"

namespace corvantis::test {

// False when the toolkit could not start (no display); the tests skip then.
bool GuiAvailable();

// Runs the toolkit's pending events until `done` holds or `timeout` passes;
// returns whether it holds.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Runs the pending events once.
void Pump();

// A failed expectation, or a dialog nobody expected, is a test failure, and
// an unexpected dialog is dismissed instead of waiting for a user.
class GTestModalHook : public wxTestingModalHook {
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    int Enter(wxDialog* dialog) override;
    void ReportFailure(const wxString& message) override;
};

// A message box with the application title as caption and only an OK
// button, showing exactly `text` (or, with Contains, a text that holds it);
// it is answered with OK.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    enum Match { Exactly, Contains };
    explicit ExpectMessage(wxString text, Match match = Exactly) : m_text(std::move(text)), m_match(match) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;
    wxString GetDefaultDescription() const override { return "message box \"" + m_text + "\""; }

private:
    wxString m_text;
    Match m_match;
};

// A file dialog: `check` sees it as shown (mode, filter), then it is
// confirmed with `path`, or cancelled when `path` is empty.
class ExpectFileDialog : public wxExpectModalBase<wxFileDialog, ExpectFileDialog> {
public:
    using Check = std::function<void(wxFileDialog&)>;
    explicit ExpectFileDialog(wxString path, Check check = {}) : m_path(std::move(path)), m_check(std::move(check)) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override;
    wxString GetDefaultDescription() const override { return "file dialog answered with \"" + m_path + "\""; }

private:
    wxString m_path;
    Check m_check;
};

class RecordingLauncher final : public ShellLauncher {
public:
    bool OpenUrl(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    bool OpenDocument(const std::string& path) override {
        documents.push_back(path);
        return true;
    }
    std::vector<std::string> urls;
    std::vector<std::string> documents;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    // Writes `text` to `name` and returns its path.
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path m_path;
};

std::string ReadFile(const std::string& path);

}  // namespace corvantis::test

// wxTEST_DIALOG reports through GTestModalHook.
#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS ::corvantis::test::GTestModalHook
