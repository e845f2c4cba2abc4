// A visitor's visits: opened from the visitor table by a double-click or
// Enter on a row, reading only that visitor's element of the analysed file.

#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "MainDialogFixture.h"
#include "app/VisitorWindow.h"

namespace corvantis::test {
namespace {

// The visitor window as shown: `check` sees it, then it is closed.
class ExpectVisitorWindow : public wxExpectModalBase<VisitorWindow, ExpectVisitorWindow> {
public:
    using Check = std::function<void(VisitorWindow&)>;
    // The check runs while the window is shown, before it closes, so it can read the live
    // controls.
    explicit ExpectVisitorWindow(Check check) : m_check(std::move(check)) {}

protected:
    // A failed ASSERT inside the check only leaves the lambda, so the window is still closed with
    // wxID_CLOSE and the test goes on to its next line.
    int OnInvoked(VisitorWindow* window) const override {
        m_check(*window);
        return wxID_CLOSE;
    }
    // wxTEST_DIALOG uses this text in its failure message when no such window appears.
    wxString GetDefaultDescription() const override { return "the visitor window"; }

private:
    Check m_check;
};

// The part of the list that shows the rows (the other child is the heading).
wxWindow& RowArea(wxListCtrl& list) {
    // The tallest child is taken as the rows' area, since the heading is shorter; a list with no
    // children gets the events itself.
    wxWindow* rows = nullptr;
    for (wxWindow* child : list.GetChildren()) {
        if (!rows || child->GetSize().y > rows->GetSize().y) rows = child;
    }
    return rows ? *rows : list;
}

// Sends down, up, double-click and up, the order a real double-click produces, straight to the row
// area's handler, so no real pointer or window focus is needed.
void DoubleClickRow(wxListCtrl& list, long item) {
    wxRect rect;
    // On an index with no row, the test fails and this helper returns without sending anything.
    ASSERT_TRUE(list.GetItemRect(item, rect));
    wxWindow& area = RowArea(list);
    // The point is 8 pixels in from the row's left edge at half its height; it goes from list
    // coordinates to screen and then to the row area's coordinates, because the heading moves the
    // row area down.
    const wxPoint at = area.ScreenToClient(list.ClientToScreen(rect.GetPosition() + wxPoint(8, rect.height / 2)));
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP}) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        // The button counts as held only in the down and double-click events, as a real mouse
        // reports it.
        event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK;
        event.SetEventObject(&area);
        area.GetEventHandler()->ProcessEvent(event);
    }
}

std::string ClipboardText() {
    wxClipboardLocker clipboard;
    // Marker texts stand in for failures, so the comparison message shows what went wrong with the
    // clipboard.
    if (!clipboard) return "<clipboard not opened>";
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data)) return "<no text>";
    return data.GetText().utf8_string();
}

class VisitorWindowTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        if (IsSkipped()) return;
        ConvertAndWait(temp.Write("access.log", kFourLineLog), temp.File("access.xml"));
        Analize();
        // Every test below relies on these two rows, from the four-line log converted and analysed
        // above.
        ASSERT_EQ(dialog->GetVisitorList().GetItemCount(), 2);
    }
    // GetVisitorList returns a const reference, but the tests sort, focus and click the list.
    VisitorListCtrl& List() { return const_cast<VisitorListCtrl&>(dialog->GetVisitorList()); }

    TempDir temp;
};

TEST_F(VisitorWindowTest, ADoubleClickOnARowListsThatVisitorsVisits) {
    wxTEST_DIALOG(DoubleClickRow(List(), 0), ExpectVisitorWindow([](VisitorWindow& window) {
                      EXPECT_EQ(window.GetTitle(), "10.0.0.1");
                      const VisitListCtrl& visits = window.GetVisitList();
                      ASSERT_EQ(visits.GetItemCount(), 2);
                      ASSERT_EQ(visits.GetColumnCount(), kVisitColumnCount);
                      const char* expected[2][kVisitColumnCount] = {
                          {"31/Mar/2005:14:05:09 +0300", "GET", "/a", "HTTP/1.1", "200", "", "agent"},
                          {"31/Mar/2005:14:07:00 +0300", "GET", "/d", "HTTP/1.1", "200", "", "agent"}};
                      for (int row = 0; row < 2; ++row) {
                          for (int column = 0; column < kVisitColumnCount; ++column) {
                              EXPECT_EQ(visits.GetItemText(row, column), expected[row][column]) << row << "," << column;
                          }
                      }
                  }));
}

TEST_F(VisitorWindowTest, EnterOnARowOpensItsVisitorAndTheVisitsSortAndCopy) {
    List().SortByColumn(kColumnHost);
    List().SortByColumn(kColumnHost);  // 10.0.0.2 first
    // Enter on the focused row, as the keyboard sends it: the dialog sees it
    // first, where it would otherwise press the default button, Convert.
    List().SetItemState(0, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    List().SetFocus();
    // Focus arrives through the event loop, so events are pumped for up to five seconds until the
    // list or its row area holds it.
    PumpUntil(
        [this] {
            const wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == &List() || focus->GetParent() == &List());
        },
        std::chrono::seconds(5));
    // wxEVT_CHAR_HOOK sent to the dialog is how a key reaches the dialog before any control, so
    // this checks that Enter opens the visitor and does not trigger Convert.
    wxKeyEvent enter(wxEVT_CHAR_HOOK);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(dialog.get());
    // The window is shown and closed while ProcessEvent runs.
    wxTEST_DIALOG(dialog->GetEventHandler()->ProcessEvent(enter), ExpectVisitorWindow([](VisitorWindow& window) {
                      EXPECT_EQ(window.GetTitle(), "10.0.0.2");
                      auto& visits = const_cast<VisitListCtrl&>(window.GetVisitList());
                      ASSERT_EQ(visits.GetItemCount(), 1);
                      // With one visit, sorting cannot change the order; the call checks that
                      // sorting works in this window.
                      visits.SortByColumn(kVisitStatus);
                      EXPECT_EQ(visits.GetItemText(0, kVisitStatus), "404");
                      visits.SelectAllRows();
                      EXPECT_TRUE(visits.CopySelection());
                  }));
    // The clipboard is read after the window has closed. It holds a heading row, then the visit;
    // cells are separated by tabs and each line ends in a line feed, so the empty referrer leaves
    // two tabs side by side.
    EXPECT_EQ(ClipboardText(),
              "Date\tMethod\tRequest\tProtocol\tStatus\tReferrer\tAgent\n"
              "31/Mar/2005:14:06:00 +0300\tGET\t/c\tHTTP/1.1\t404\t\tagent\n");
}

TEST_F(VisitorWindowTest, TheAnalysedFileIsReadNotWhatTheFieldShowsNow) {
    // The field now names a different file, but the window for row 1 still shows 10.0.0.2.
    Type(IDC_XML_LOG, temp.File("elsewhere.xml"));
    wxTEST_DIALOG(DoubleClickRow(List(), 1),
                  ExpectVisitorWindow([](VisitorWindow& window) { EXPECT_EQ(window.GetTitle(), "10.0.0.2"); }));
}

TEST_F(VisitorWindowTest, AFileChangedSinceItWasAnalysedIsReportedNotMisread) {
    // access.xml is overwritten after the analysis, so the visitor's element is no longer in it;
    // instead of a window, a message naming the file is expected.
    temp.Write("access.xml", "<?xml version=\"1.0\"?><dataroot/>");
    wxTEST_DIALOG(DoubleClickRow(List(), 0),
                  ExpectMessage(wxString::FromUTF8(temp.File("access.xml")), ExpectMessage::Contains));
}

}  // namespace
}  // namespace corvantis::test
