// The visitor table: sorting by a column heading, copying rows, the host
// column's width, and the virtual list over a large analysis.

#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>

#include "GuiTestSupport.h"
#include "app/VisitorList.h"

namespace corvantis::test {
namespace {

// Rows in column order: host, visits, pages, bytes, first visit. Rows 1 and 3 share a host, row 1
// lacks bytes, row 2 lacks a date, and row 3's bytes exceed 32 bits. Row 3's date is 11:05:09 UTC
// on 31 Mar, so by instant the dates run 3, 0, 1.
std::vector<VisitorRow> Rows() {
    return {
        {"10.0.0.10", "2", "30", "1000", "01/Apr/2005:00:00:00 +0000"},
        {"10.0.0.9", "10", "4", "", "31/Mar/2005:23:00:00 -0200"},  // 01/Apr 01:00 UTC
        {"host.example", "2", "100", "999", ""},
        {"10.0.0.9", "1", "4", "20000000000", "31/Mar/2005:14:05:09 +0300"},
    };
}

// One case: its printed name, the column, the direction, and the expected indexes into Rows() in
// shown order.
struct SortRow {
    const char* name;
    int column;
    bool ascending;
    std::vector<std::uint32_t> order;
};

// Lets gtest print a failing case by its name.
void PrintTo(const SortRow& row, std::ostream* out) {
    *out << row.name;
}

class SortedOrderTest : public testing::TestWithParam<SortRow> {};

TEST_P(SortedOrderTest, OrdersRows) {
    EXPECT_EQ(SortedOrder(Rows(), GetParam().column, GetParam().ascending), GetParam().order);
}

// Visits 2, 10, 2, 1 sort to 3, 0, 2, 1, because 10 is the largest as a number even though it
// comes first as text. The tied rows 0 and 2 keep document order in both directions, as do the
// hosts of rows 1 and 3.
INSTANTIATE_TEST_SUITE_P(Columns, SortedOrderTest,
                         testing::Values(
                             // Numbers inside host names compare as numbers; equal hosts keep document order.
                             SortRow{"HostsNaturally", kColumnHost, true, {1, 3, 0, 2}},
                             SortRow{"HostsReversedKeepTies", kColumnHost, false, {2, 0, 1, 3}},
                             SortRow{"VisitsNumerically", kColumnVisits, true, {3, 0, 2, 1}},
                             SortRow{"VisitsReversed", kColumnVisits, false, {1, 0, 2, 3}},
                             SortRow{"PagesTiesInDocumentOrder", kColumnPages, true, {1, 3, 0, 2}},
                             // An empty counter sorts first; counters beyond 32 bits sort as numbers.
                             SortRow{"BytesEmptyFirstAndWide", kColumnBytes, true, {1, 2, 0, 3}},
                             // By instant: the zone counts, the empty date goes first.
                             SortRow{"FirstVisitByInstant", kColumnFirstVisit, true, {2, 3, 0, 1}},
                             SortRow{"FirstVisitReversed", kColumnFirstVisit, false, {1, 0, 3, 2}}),
                         [](const testing::TestParamInfo<SortRow>& row) { return std::string(row.param.name); });

// The table reads a date as the conversion does, so a month spelt in another
// letter case is the same month, not an unreadable date sorted first.
TEST(SortedOrderTest, DatesReadAsTheConversionReadsThem) {
    // Days 2, 1 and 3 give the order 1, 0, 2 only when APR and apr are both read as April.
    const std::vector<VisitorRow> rows = {
        {"a", "1", "1", "1", "02/APR/2005:00:00:00 +0000"},
        {"b", "1", "1", "1", "01/apr/2005:00:00:00 +0000"},
        {"c", "1", "1", "1", "03/Apr/2005:00:00:00 +0000"},
    };
    EXPECT_EQ(SortedOrder(rows, kColumnFirstVisit, true), (std::vector<std::uint32_t>{1, 0, 2}));
}

// Gives each test a frame holding a VisitorListCtrl with the dialog's five headings; without a
// display the test is skipped.
class VisitorListTest : public testing::Test {
protected:
    void SetUp() override {
        if (!GuiAvailable()) GTEST_SKIP() << "no display";
        // The frame owns the list and the toolkit deletes both.
        frame = new wxFrame(nullptr, wxID_ANY, "list");
        // Built in two steps: construct, then Create with the frame as parent, which makes the
        // frame its owner.
        listCtrl = new VisitorListCtrl;
        listCtrl->Create(frame, wxID_ANY, wxDefaultPosition, wxSize(600, 400));
        for (const char* heading : {"IP address", "Visits", "Page Views", "Bytes transfered", "First Visit"}) {
            listCtrl->AppendColumn(heading);
        }
    }
    void TearDown() override {
        // Destroy defers the deletion, and pumping runs it before the next test. TearDown also
        // runs after a skipped SetUp, when frame is still null.
        if (frame) frame->Destroy();
        if (GuiAvailable()) Pump();
    }

    wxFrame* frame = nullptr;
    VisitorListCtrl* listCtrl = nullptr;
};

TEST_F(VisitorListTest, HeadingClicksSortAndASecondClickReverses) {
    VisitorListCtrl& list = *listCtrl;
    list.SetRows(Rows());
    EXPECT_EQ(list.GetItemText(0, kColumnHost), "10.0.0.10");  // document order first
    // Visits ascending puts the 1 first; a second click on the same column flips to descending,
    // with 10 first.
    list.SortByColumn(kColumnVisits);
    EXPECT_EQ(list.GetItemText(0, kColumnVisits), "1");
    EXPECT_TRUE(list.IsSortAscending());
    list.SortByColumn(kColumnVisits);
    EXPECT_EQ(list.GetItemText(0, kColumnVisits), "10");
    EXPECT_FALSE(list.IsSortAscending());
    list.SortByColumn(kColumnPages);  // another column starts ascending again
    EXPECT_TRUE(list.IsSortAscending());
    EXPECT_EQ(list.GetSortColumn(), kColumnPages);

    // Through the heading's own event.
    wxListEvent click(wxEVT_LIST_COL_CLICK, list.GetId());
    click.SetEventObject(&list);
    // The clicked column is set directly on the event, which then goes through the list's own
    // handler, as a real heading click would.
    click.m_col = kColumnBytes;
    list.GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(list.GetSortColumn(), kColumnBytes);
    // Bytes ascending gives empty, 999, 1000, 20000000000, so the wide value is at the last
    // position, 3.
    EXPECT_EQ(list.GetItemText(3, kColumnBytes), "20000000000");

    // New rows come in document order.
    list.SetRows(Rows());
    EXPECT_EQ(list.GetSortColumn(), -1);
    EXPECT_EQ(list.GetItemText(0, kColumnHost), "10.0.0.10");
}

TEST_F(VisitorListTest, ASortShowsTheNewOrderFromItsFirstRow) {
    frame->Show();
    VisitorListCtrl& list = *listCtrl;
    std::vector<VisitorRow> rows(500);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        rows[index] = {"10.0." + std::to_string(index / 256) + "." + std::to_string(index % 256), "1", "1",
                       std::to_string(index), ""};
    }
    list.SetRows(std::move(rows));
    list.EnsureVisible(400);
    Pump();
    // If scrolling had not moved the view, the final check would prove nothing.
    ASSERT_GT(list.GetTopItem(), 0);
    list.SortByColumn(kColumnBytes);
    Pump();
    EXPECT_EQ(list.GetTopItem(), 0);
}

// Sends a key-down with Ctrl held straight to the window's handler, not through the keyboard.
void PressControl(wxWindow& window, int key) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = key;
    event.m_controlDown = true;
    event.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(event);
}

// Returns a marker text instead of failing, so a clipboard problem shows in the comparison's
// message.
std::string ClipboardText() {
    wxClipboardLocker clipboard;
    if (!clipboard) return "<clipboard not opened>";
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data)) return "<no text>";
    return data.GetText().utf8_string();
}

TEST_F(VisitorListTest, ControlAAndControlCCopyTheShownRowsWithTheirHeadingsAsTabSeparatedText) {
    frame->Show();
    VisitorListCtrl& list = *listCtrl;
    std::vector<VisitorRow> rows = {{"10.0.0.2", "1", "2", "300", "31/Mar/2005:14:05:09 +0300"},
                                    {"odd\thost\\", "2", "1", "20", ""},
                                    {"10.0.0.1", "3", "3", "1", "01/Apr/2005:00:00:00 +0000"}};
    list.SetRows(rows);
    // Bytes 1, 20 and 300 put the rows in the order 2, 1, 0, and the copy follows that shown
    // order.
    list.SortByColumn(kColumnBytes);  // copied in the order shown
    PressControl(list, 'A');
    EXPECT_EQ(list.GetSelectedItemCount(), 3);
    PressControl(list, 'C');
    // A tab or backslash inside a field is written as \t or \\, which keeps tabs as separators
    // only; the empty date leaves a trailing tab.
    EXPECT_EQ(ClipboardText(),
              "IP address\tVisits\tPage Views\tBytes transfered\tFirst Visit\n"
              "10.0.0.1\t3\t3\t1\t01/Apr/2005:00:00:00 +0000\n"
              "odd\\thost\\\\\t2\t1\t20\t\n"
              "10.0.0.2\t1\t2\t300\t31/Mar/2005:14:05:09 +0300\n");

    // One row selected: that row only.
    list.SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    list.SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    PressControl(list, 'C');
    EXPECT_EQ(ClipboardText(),
              "IP address\tVisits\tPage Views\tBytes transfered\tFirst Visit\n"
              "10.0.0.2\t1\t2\t300\t31/Mar/2005:14:05:09 +0300\n");
    // Nothing selected: the clipboard keeps what it held.
    list.SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    // CopySelection reports false when no row is selected.
    EXPECT_FALSE(list.CopySelection());
}

TEST_F(VisitorListTest, TheHostColumnWidensToItsWidestEntryWithinItsBounds) {
    VisitorListCtrl& list = *listCtrl;
    const int minimum = 100;
    // The maximum is the width of 45 zeros in the list's font plus 16 pixels.
    const int maximum = list.GetTextExtent(std::string(45, '0')).x + 16;
    const std::string v6 = "2001:db8:85a3:1234:5678:8a2e:370:7334";
    struct Case {
        const char* name;
        std::string host;
        int atLeast;
        int atMost;
    };
    // A short host must leave the width at exactly the minimum, an IPv6 address must fit whole,
    // and a 208-character name must reach exactly the maximum.
    const Case cases[] = {
        {"short hosts keep the template's width", "10.0.0.1", minimum, minimum},
        {"an IPv6 address fits", v6, list.GetTextExtent(v6).x, maximum},
        {"a very long host name stops at the maximum", std::string(200, 'w') + ".example", maximum, maximum},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each case pairs a short host with its own host, so the wider of the two decides the
        // width.
        list.SetRows({{"1.2.3.4", "1", "1", "1", ""}, {row.host, "1", "1", "1", ""}});
        list.FitHostColumn(minimum, maximum);
        EXPECT_GE(list.GetColumnWidth(kColumnHost), row.atLeast);
        EXPECT_LE(list.GetColumnWidth(kColumnHost), row.atMost);
    }
}

// Two hundred thousand rows with distinct hosts and byte counts equal to their index.
TEST_F(VisitorListTest, HoldsHundredsOfThousandsOfRows) {
    VisitorListCtrl& list = *listCtrl;
    std::vector<VisitorRow> rows(200000);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // For example, index 70000 gives the host 10.1.17.112.
        rows[index] = {"10." + std::to_string(index / 65536) + "." + std::to_string(index / 256 % 256) + "." +
                           std::to_string(index % 256),
                       "1", std::to_string(index % 97), std::to_string(index), ""};
    }
    list.SetRows(std::move(rows));
    EXPECT_EQ(list.GetItemCount(), 200000);
    // The last row's text comes back in document order, before any sort.
    EXPECT_EQ(list.GetItemText(199999, kColumnBytes), "199999");
    list.SortByColumn(kColumnBytes);
    // A second sort on the same column reverses the order, so 199999 comes first.
    list.SortByColumn(kColumnBytes);
    EXPECT_EQ(list.GetItemText(0, kColumnBytes), "199999");
    list.DeleteAllRows();
    EXPECT_EQ(list.GetItemCount(), 0);
}

}  // namespace
}  // namespace corvantis::test
