/*
 * Implements the window-test helpers. The event pumps drive the toolkit's queue until a condition
 * holds or a deadline passes. The modal hook turns unexpected dialogs into test failures and
 * cancels them instead of leaving them open. The message and file dialog expectations check and
 * answer the dialogs that wxTEST_DIALOG declares. TempDir and ReadFile give each test its own
 * files.
 */
#include "GuiTestSupport.h"

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <wx/app.h>

#include "app/AppResources.h"

namespace corvantis::test {

bool GuiAvailable() {
    return wxTheApp != nullptr;
}

void Pump() {
    wxTheApp->ProcessPendingEvents();
    // wxYield also lets the native toolkit deliver its own events, not only the ones queued in the
    // application.
    wxYield();
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // The condition is tested before the deadline, so a condition that already holds returns
        // true even with a zero timeout.
        if (std::chrono::steady_clock::now() > deadline) return false;
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int GTestModalHook::Enter(wxDialog* dialog) {
    const int result = wxTestingModalHook::Enter(dialog);
    // Returning wxID_NONE would let the dialog run modally and wait for a user; it is cancelled
    // instead.
    return result == wxID_NONE ? wxID_CANCEL : result;
}

void GTestModalHook::ReportFailure(const wxString& message) {
    ADD_FAILURE() << message.utf8_string();
}

int ExpectMessage::OnInvoked(wxMessageDialog* dialog) const {
    if (m_match == Contains) {
        EXPECT_TRUE(dialog->GetMessage().Contains(m_text))
            << "\"" << dialog->GetMessage().utf8_string() << "\" lacks \"" << m_text.utf8_string() << "\"";
    } else {
        EXPECT_EQ(dialog->GetMessage().utf8_string(), m_text.utf8_string());
    }
    EXPECT_EQ(dialog->GetCaption().utf8_string(), ApplicationTitle().utf8_string());
    EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxOK);
    EXPECT_FALSE(dialog->GetMessageDialogStyle() & (wxCANCEL | wxYES_NO));
    return wxID_OK;
}

int ExpectFileDialog::OnInvoked(wxFileDialog* dialog) const {
    if (m_check) m_check(*dialog);
    // An empty path cancels the dialog, after the check has still seen it.
    if (m_path.empty()) return wxID_CANCEL;
    dialog->SetPath(m_path);
    // The native chooser takes the path in asynchronously.
    dialog->Show();
    // The wait lasts at most 5 seconds, and any other path left in the dialog is reported.
    const bool taken = PumpUntil([&] { return dialog->GetPath() == m_path; }, std::chrono::seconds(5));
    EXPECT_TRUE(taken) << "file dialog holds \"" << dialog->GetPath().utf8_string() << "\"";
    dialog->Hide();
    return wxID_OK;
}

TempDir::TempDir() {
    std::random_device seed;
    // The random suffix keeps test runs that share the temporary folder apart.
    m_path = std::filesystem::temp_directory_path() / ("corvantis-gui-" + std::to_string(seed()));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code error;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, error);
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
    const std::string path = File(name);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace corvantis::test
