// The link labels of the main dialog and the About box, and the About box
// itself. Clicks are dispatched as the label's own mouse event.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include <wx/log.h>
#include <wx/stattext.h>

#include "app/AboutDlg.h"
#include "base/Maker.h"
#include "MainDialogFixture.h"

namespace corvantis::test {
namespace {

// Sends a left-button press straight to the label's own handler, the way a click would arrive. No
// real pointer or input simulation is needed, so the tests run the same under any display.
void ClickLabel(wxWindow& label) {
    wxMouseEvent event(wxEVT_LEFT_DOWN);
    event.SetEventObject(&label);
    // The press lands two pixels in from the right edge, halfway down. The trailing comment calls
    // that spot blank, so the label must react to a press anywhere in its area, not just over its
    // text.
    event.SetPosition(wxPoint(label.GetSize().x - 2, label.GetSize().y / 2));  // blank right end
    // ProcessEvent runs the handlers before it returns. Any launch the click causes is therefore
    // already in the fixture's launcher when the test reads launcher.urls right after.
    label.GetEventHandler()->ProcessEvent(event);
}

// The link look shared by the main dialog's and the About box's labels: pure blue (0, 0, 255) as
// both foreground and link colour, underlined, and the same face and fractional point size as the
// given window's font. The cursor is only checked to be valid, not for any particular shape.
void ExpectLinkLook(const CStyledLinkLabel& label, const wxWindow& dialog) {
    EXPECT_EQ(label.GetForegroundColour(), wxColour(0, 0, 255));
    EXPECT_EQ(label.GetLinkColour(), wxColour(0, 0, 255));
    EXPECT_TRUE(label.GetFont().GetUnderlined());
    EXPECT_EQ(label.GetFont().GetFaceName(), dialog.GetFont().GetFaceName());
    EXPECT_EQ(label.GetFont().GetFractionalPointSize(), dialog.GetFont().GetFractionalPointSize());
    EXPECT_TRUE(label.GetCursor().IsOk());
}

// The About box as shown: `check` sees it, then it is closed with OK.
class ExpectAbout : public wxExpectModalBase<CAboutDlg, ExpectAbout> {
public:
    // The check is empty by default, for tests that only count how many About boxes open. Each
    // ExpectAbout given to wxTEST_DIALOG matches exactly one modal showing of CAboutDlg.
    explicit ExpectAbout(std::function<void(CAboutDlg&)> check = {}) : m_check(std::move(check)) {}

protected:
    // Runs the check while the box is still up, then returns wxID_OK as the box's ShowModal
    // result, so each About box ends as if OK had been pressed.
    int OnInvoked(CAboutDlg* about) const override {
        if (m_check) m_check(*about);
        return wxID_OK;
    }
    // The name wxWidgets' modal test support uses when it reports this expected dialog as missing
    // or mismatched.
    wxString GetDefaultDescription() const override { return "the About box"; }

private:
    std::function<void(CAboutDlg&)> m_check;
};

// Pairs a control id with the address a click on it must open. target views one of the maker
// constants and is turned into std::string before it is compared with the recorded URLs.
struct TargetRow {
    int id;
    std::string_view target;
};

// Each link is clicked twice, to show it still works after its first use. The recorded list is
// cleared for every row, so for IDC_BANNER the expectation is exactly {homePageUrl, homePageUrl},
// with nothing left over from the row before.
TEST_F(MainDialogTest, EachLinkOpensItsTargetOnEveryClick) {
    const TargetRow rows[] = {{IDC_BANNER, maker::homePageUrl},
                              {IDC_PRODUCT_LINK, maker::downloadsUrl},
                              {IDC_ADVERT_LINK, maker::downloadsUrl}};
    for (const TargetRow& row : rows) {
        // Tags any failure inside the loop with the row's control id, so it shows which of the
        // three links broke.
        SCOPED_TRACE(row.id);
        launcher.urls.clear();
        wxWindow* label = dialog->FindWindow(row.id);
        ASSERT_NE(label, nullptr);
        ClickLabel(*label);
        ClickLabel(*label);
        EXPECT_EQ(launcher.urls, (std::vector<std::string>{std::string(row.target), std::string(row.target)}));
        // The cursor must still be valid after the clicks, not only when the label is created.
        EXPECT_TRUE(label->GetCursor().IsOk());
    }
}

TEST_F(MainDialogTest, StyledLinksAreBlueUnderlinedInTheDialogFont) {
    for (int id : {IDC_PRODUCT_LINK, IDC_ADVERT_LINK}) {
        SCOPED_TRACE(id);
        ExpectLinkLook(*dynamic_cast<CStyledLinkLabel*>(dialog->FindWindow(id)), *dialog);
    }
}

// With its URL emptied, the label's first click takes the current text as its target and keeps it.
// Renaming the label afterwards does not change the target: the second click opens the old text
// again, and GetUrl returns it.
TEST_F(MainDialogTest, ALinkWithoutTargetTakesItsOwnTextAndKeepsIt) {
    auto& label = *dynamic_cast<CStyledLinkLabel*>(dialog->FindWindow(IDC_PRODUCT_LINK));
    label.SetUrl("");
    const std::string text = label.GetLabel().utf8_string();
    ClickLabel(label);
    label.SetLabel("changed afterwards");
    ClickLabel(label);
    EXPECT_EQ(launcher.urls, (std::vector<std::string>{text, text}));
    EXPECT_EQ(label.GetUrl(), text);
}

TEST_F(MainDialogTest, AboutBoxShowsNameVersionNoticeAndHomePageLinks) {
    // The About box is opened through the system command and inspected by the check while it is
    // modal. Its expected client size is 235 x 71 dialog units, converted to pixels for this
    // display's font.
    wxTEST_DIALOG(dialog->OnSysCommand(IDM_ABOUTBOX), ExpectAbout([this](CAboutDlg& about) {
                      EXPECT_EQ(about.GetTitle(), "About Corvantis");
                      EXPECT_EQ(about.GetId(), IDD_ABOUTBOX);
                      EXPECT_EQ(about.GetClientSize(), about.ConvertDialogToPixels(wxSize(235, 71)));
                      EXPECT_EQ(about.GetParent(), dialog.get());
                      // ORed over every static text child, so one child with exactly the version
                      // text is enough. GetLabelText compares the text without mnemonic markers.
                      bool versionShown = false;
                      for (wxWindow* child : about.GetChildren()) {
                          if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                              versionShown |= text->GetLabelText() == "Corvantis Version 1.0";
                          }
                      }
                      EXPECT_TRUE(versionShown);
                      EXPECT_EQ(about.GetDefaultItem(), about.FindWindow(wxID_OK));
                      EXPECT_EQ(about.GetHomePageLink().GetLabel(),
                                wxString::FromUTF8(std::string(maker::homePageUrl)));
                      EXPECT_NE(about.GetNoticeLink().GetLabel(), "");
                      ExpectLinkLook(about.GetHomePageLink(), about);
                      ExpectLinkLook(about.GetNoticeLink(), about);
                      ClickLabel(*about.FindWindow(IDC_HOMEPAGE_LINK));
                      ClickLabel(*about.FindWindow(IDC_NOTICE_LINK));
                  }));
    const std::string home(maker::homePageUrl);
    EXPECT_EQ(launcher.urls, (std::vector<std::string>{home, home}));
}

TEST_F(MainDialogTest, AboutCommandIdsAreSixteenToThirtyOne) {
    // Only the edges of the range are probed. Ids 16 and 31 each open one box, matching the two
    // ExpectAbout. Ids 15 and 32 must open none; a third box would have no expectation and fail
    // the test.
    wxTEST_DIALOG(
        {
            dialog->OnSysCommand(16);
            dialog->OnSysCommand(31);
            dialog->OnSysCommand(15);  // neither of these opens it
            dialog->OnSysCommand(32);
        },
        ExpectAbout(), ExpectAbout());
}

TEST_F(MainDialogTest, F1AndTheContextMenuLeadToTheAboutBox) {
    // The context menu must hold exactly one item, the About command with its mnemonic and
    // ellipsis.
    const std::unique_ptr<wxMenu> menu = dialog->CreateContextMenu();
    ASSERT_EQ(menu->GetMenuItemCount(), 1u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), IDM_ABOUTBOX);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), "&About Corvantis...");

    // F1 arrives as a char-hook key, and the menu choice as a plain wxEVT_MENU command. Each must
    // open one About box, matching the two expectations.
    wxTEST_DIALOG(
        {
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_F1;
            dialog->GetEventHandler()->ProcessEvent(key);
            wxCommandEvent chosen(wxEVT_MENU, IDM_ABOUTBOX);
            dialog->GetEventHandler()->ProcessEvent(chosen);
        },
        ExpectAbout(), ExpectAbout());
}

TEST_F(MainDialogTest, ControlsOtherThanTheBannerKeepTheirOwnContextMenu) {
    // The event goes on (unhandled), so the toolkit shows the control's own
    // menu: an edit's Cut/Copy/Paste.
    for (const int id : {IDC_SOURCE_LOG, IDC_OUTPUT_XML, IDC_XML_LOG, IDC_VISITOR_LIST}) {
        wxWindow* control = dialog->FindWindow(id);
        ASSERT_NE(control, nullptr);
        wxContextMenuEvent event(wxEVT_CONTEXT_MENU, id, control->GetScreenPosition());
        event.SetEventObject(control);
        // ProcessEvent returns false when no handler in the chain took the event. The control's
        // native menu is then still shown; only the banner may swap in the dialog's own menu.
        EXPECT_FALSE(control->GetEventHandler()->ProcessEvent(event)) << "control " << id;
    }
}

// Records what the toolkit would have shown in its own error box.
class RecordingLog final : public wxLog {
public:
    // Every record handed to this target, in order. The test reports each one as a failure once
    // the target has been swapped back.
    std::vector<wxString> messages;

protected:
    // Keeps only the text and drops level and record info. Warnings, errors and plain messages all
    // count alike, and none of them reach the screen.
    void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override {
        messages.push_back(message);
    }
};

TEST_F(MainDialogTest, UnopenableAddressesAndAMissingCurrentFolderShowNoToolkitBox) {
    RecordingLog log;
    // SetActiveTarget returns the old target, so it can be put back at the end. The recording log
    // lives on the stack and must not stay active once this test returns.
    wxLog* previous = wxLog::SetActiveTarget(&log);
    const wxString before = wxGetCwd();
    {
        // No browser can be started at all.
        const std::string path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", "/nonexistent", 1);
        // The real shell launcher, not the fixture's recording one, because it is the one whose
        // failures could raise a toolkit error box.
        SystemShellLauncher shell;
        shell.OpenUrl("https://example.invalid/");
        shell.OpenDocument("/nonexistent/file.xml");
        setenv("PATH", path.c_str(), 1);
    }
    {
        // The chooser opens from a folder that has gone.
        TempDir gone;
        // The working directory moves into the temporary folder, which is then deleted. Both
        // choosers open with a current folder that no longer exists, and both are cancelled.
        ASSERT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(gone.Path().string())));
        std::filesystem::remove_all(gone.Path());
        wxTEST_DIALOG(Click(IDC_OPEN), ExpectFileDialog(""));
        wxTEST_DIALOG(Click(IDC_BROWSE), ExpectFileDialog(""));
    }
    // Hands any buffered log records to the recording target before it is swapped out; otherwise
    // they could reach the previous target and escape the check.
    wxLog::FlushActive();
    wxLog::SetActiveTarget(previous);
    // Restores the working directory before the messages are checked, so later tests do not start
    // inside a deleted folder.
    wxSetWorkingDirectory(before);
    for (const wxString& message : log.messages) ADD_FAILURE() << "reported: " << message.utf8_string();
}

TEST_F(MainDialogTest, EscapeEndsTheModalRun) {
    dialog->Hide();
    // CallAfter queues the key press until the modal loop started by ShowModal is pumping events.
    // Sent any earlier, there would be no modal run for Escape to end.
    dialog->CallAfter([this] {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        dialog->GetEventHandler()->ProcessEvent(key);
    });
    // Escape ends the run with wxID_CANCEL.
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
}

TEST_F(MainDialogTest, TheCloseBoxEndsTheModalRun) {
    dialog->Hide();
    // Close is queued the same way, so it reaches the dialog inside the modal run; closing must
    // also give wxID_CANCEL.
    dialog->CallAfter([this] { dialog->Close(); });
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
}

}  // namespace
}  // namespace corvantis::test
