#pragma once
// A shown main dialog with a recording launcher, and ways to work it as a
// user would, without simulated input: values are put into the controls and
// button clicks are dispatched as the button's own event.

#include <memory>
#include <string>

#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "GuiTestSupport.h"
#include "app/MainDlg.h"
#include "res/ResourceIds.h"

namespace corvantis::test {

class MainDialogTest : public testing::Test {
protected:
    void SetUp() override {
        if (!GuiAvailable()) GTEST_SKIP() << "no display: the window tests need one (run under xvfb-run)";
        dialog = std::make_unique<CMainDlg>(nullptr, launcher);
        dialog->Show();
        Pump();
    }

    void TearDown() override {
        dialog.reset();
        if (GuiAvailable()) Pump();
    }

    void Click(int id) {
        wxWindow* button = dialog->FindWindow(id);
        ASSERT_NE(button, nullptr) << "no control " << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }

    wxTextCtrl& Edit(int id) { return *dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id)); }
    wxCheckBox& CheckBox(int id) { return *dynamic_cast<wxCheckBox*>(dialog->FindWindow(id)); }
    wxGauge& Progress() { return *dynamic_cast<wxGauge*>(dialog->FindWindow(IDC_PROGRESS)); }
    std::string Text(int id) { return dialog->FindWindow(id)->GetLabel().utf8_string(); }
    std::string EditText(int id) { return Edit(id).GetValue().utf8_string(); }
    void Type(int id, const std::string& text) { Edit(id).ChangeValue(wxString::FromUTF8(text)); }

    // Presses Analize and waits until its rows, or its message, are shown.
    void Analize() {
        Click(IDC_ANALIZE);
        EXPECT_TRUE(PumpUntil([this] { return !dialog->IsAnalysing(); }));
    }

    // Presses Convert and waits for the run's end, answering its completion
    // message.
    void ConvertAndWait(const std::string& source, const std::string& output) {
        Type(IDC_SOURCE_LOG, source);
        Type(IDC_OUTPUT_XML, output);
        wxTEST_DIALOG(
            {
                Click(IDC_CONVERT);
                EXPECT_TRUE(PumpUntil([this] { return !dialog->IsConverting(); }));
            },
            ExpectMessage("Apache Log Converted to XML!"));
    }

    RecordingLauncher launcher;
    std::unique_ptr<CMainDlg> dialog;
};

// Four lines of two hosts, A A B A: three visits, four pages, 6 KB.
inline constexpr const char* kFourLineLog =
    "10.0.0.1 - - [31/Mar/2005:14:05:09 +0300] \"GET /a HTTP/1.1\" 200 2048 \"-\" \"agent\"\n"
    "10.0.0.1 - - [31/Mar/2005:14:05:10 +0300] \"GET /b HTTP/1.1\" 200 1024 \"-\" \"agent\"\n"
    "10.0.0.2 - - [31/Mar/2005:14:06:00 +0300] \"GET /c HTTP/1.1\" 404 100 \"-\" \"agent\"\n"
    "10.0.0.1 - - [31/Mar/2005:14:07:00 +0300] \"GET /d HTTP/1.1\" 200 3072 \"-\" \"agent\"\n";

}  // namespace corvantis::test
