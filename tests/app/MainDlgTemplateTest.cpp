// The main dialog as built from template 102: its controls, their order,
// places and texts, and the state it starts in.

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/generic/statbmpg.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "MainDialogFixture.h"
#include "app/DialogLayout.h"
#include "app/DialogTemplate.h"

namespace corvantis::test {
namespace {

// Tells whether a control is of the wx class that its template kind must produce, using
// dynamic_cast so that subclasses pass too. Both label kinds map to wxStaticTextBase and both
// button kinds to wxButton. Picture and Icon map to wxStaticBitmapBase.
bool IsKind(wxWindow* window, ControlKind kind) {
    switch (kind) {
        case ControlKind::ProgressBar: return dynamic_cast<wxGauge*>(window) != nullptr;
        case ControlKind::Edit: return dynamic_cast<wxTextCtrl*>(window) != nullptr;
        case ControlKind::Label:
        case ControlKind::LabelNoPrefix: return dynamic_cast<wxStaticTextBase*>(window) != nullptr;
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton: return dynamic_cast<wxButton*>(window) != nullptr;
        case ControlKind::Picture:
        case ControlKind::Icon: return dynamic_cast<wxStaticBitmapBase*>(window) != nullptr;
        case ControlKind::GroupBox: return dynamic_cast<wxStaticBox*>(window) != nullptr;
        case ControlKind::CheckBox: return dynamic_cast<wxCheckBox*>(window) != nullptr;
        case ControlKind::ListView: return dynamic_cast<wxListCtrl*>(window) != nullptr;
    }
    // Only a ControlKind value outside the cases above reaches this line, and such a control then
    // fails the kind check.
    return false;
}

// These kinds must have a label equal to the template text; edits, pictures, icons, the progress
// bar and the list view are never compared by text.
bool HasText(ControlKind kind) {
    return kind == ControlKind::Label || kind == ControlKind::LabelNoPrefix || kind == ControlKind::PushButton ||
           kind == ControlKind::DefaultPushButton || kind == ControlKind::GroupBox || kind == ControlKind::CheckBox;
}

// Copies the children in the order wxWidgets keeps them, which is creation order; pairing the
// children with template rows depends on that order.
std::vector<wxWindow*> Children(wxWindow& parent) {
    return {parent.GetChildren().begin(), parent.GetChildren().end()};
}

// A template row and the control made from it, both held by reference, so a Placed is valid only
// while the dialog and the template rows live.
struct Placed {
    const ControlTemplate& row;
    wxWindow& control;
};

// The dialog's controls beside the template rows they were made from, in
// creation order; a count that differs is a failure.
std::vector<Placed> PlacedControls(wxWindow& dialog) {
    const auto& rows = MainDialogTemplate().controls;
    const std::vector<wxWindow*> children = Children(dialog);
    // A count mismatch is recorded but does not stop the test: pairing runs to the shorter list,
    // so 20 children against 21 rows still checks the first 20 pairs.
    EXPECT_EQ(children.size(), rows.size());
    std::vector<Placed> placed;
    for (std::size_t index = 0; index < std::min(children.size(), rows.size()); ++index) {
        placed.push_back({rows[index], *children[index]});
    }
    return placed;
}

TEST_F(MainDialogTest, ControlsFollowTemplateInOrderWithIdsKindsAndTexts) {
    for (const auto& [row, control] : PlacedControls(*dialog)) {
        wxWindow* child = &control;
        SCOPED_TRACE(testing::Message() << "id " << row.id << " \"" << row.text << "\"");
        // Every negative id is folded to -1 on both sides, so a row with a negative id matches a
        // control with any negative id, whatever its exact value.
        EXPECT_EQ(child->GetId() < 0 ? -1 : child->GetId(), row.id < 0 ? -1 : row.id);
        EXPECT_TRUE(IsKind(child, row.kind));
        EXPECT_TRUE(child->IsShown());
        if (HasText(row.kind)) {
            // Labels are compared as UTF-8 bytes, so accented text must match the template byte
            // for byte.
            EXPECT_EQ(child->GetLabel().utf8_string(), std::string(row.text));
        }
    }
}

// The x position must match exactly, while the rest of the rectangle may only grow. For a template
// rect at 10,20 sized 50x14, a control at 10,18 sized 60x18 passes, and one at 9,20 sized 50x14
// fails.
TEST_F(MainDialogTest, ControlsSitWhereTheTemplatePutsThemAndNeverShrink) {
    for (const auto& [row, control] : PlacedControls(*dialog)) {
        SCOPED_TRACE(testing::Message() << "id " << row.id << " \"" << row.text << "\"");
        const wxRect placed = control.GetRect();
        const wxRect wanted = TemplateRect(*dialog, row);
        EXPECT_EQ(placed.x, wanted.x);
        // Grown controls keep their left edge and their middle row.
        EXPECT_TRUE(placed.Contains(wanted))
            << "placed " << placed.x << "," << placed.y << " " << placed.width << "x" << placed.height << " template "
            << wanted.x << "," << wanted.y << " " << wanted.width << "x" << wanted.height;
    }
}

TEST_F(MainDialogTest, NoTextIsClippedAndNoControlsOverlap) {
    const std::vector<Placed> placed = PlacedControls(*dialog);
    for (const auto& [row, control] : placed) {
        // Group boxes are exempt from this width check and from the overlap check below, so other
        // controls may lie inside a box's rectangle.
        if (!HasText(row.kind) || row.kind == ControlKind::GroupBox) continue;
        SCOPED_TRACE(row.text);
        // Only the width is checked against the best size, because a control narrower than its
        // text's best width would show the text cut off; the height may differ.
        EXPECT_GE(control.GetSize().x, control.GetBestSize().x);
    }
    // Each unordered pair is checked once, since b starts after a; with 20 controls that is 190
    // pairs.
    for (std::size_t a = 0; a < placed.size(); ++a) {
        for (std::size_t b = a + 1; b < placed.size(); ++b) {
            if (placed[a].row.kind == ControlKind::GroupBox || placed[b].row.kind == ControlKind::GroupBox) continue;
            EXPECT_FALSE(placed[a].control.GetRect().Intersects(placed[b].control.GetRect()))
                << "\"" << placed[a].row.text << "\" (" << placed[a].row.id << ") overlaps \"" << placed[b].row.text
                << "\" (" << placed[b].row.id << ")";
        }
    }
    // Child rectangles are relative to the client area, which starts at 0,0, and every control,
    // group boxes included, must lie wholly inside it.
    const wxRect client(wxPoint(0, 0), dialog->GetClientSize());
    for (const auto& [row, control] : placed) EXPECT_TRUE(client.Contains(control.GetRect())) << row.id;
}

// Collects the ids of focusable children in creation order, which is the order Tab moves through.
// Any child missing from the expected list, such as the totals labels, must refuse focus.
TEST_F(MainDialogTest, TabOrderIsTemplateOrder) {
    std::vector<int> focusable;
    for (wxWindow* child : Children(*dialog)) {
        if (child->AcceptsFocus()) focusable.push_back(child->GetId());
    }
    const std::vector<int> expected{IDC_SOURCE_LOG, IDC_OUTPUT_XML,      IDC_OPEN,     IDC_SAVE,
                                    IDC_CONVERT,    IDC_LOCAL_TIME,      IDC_VIEW_LOG, IDC_XML_LOG,
                                    IDC_BROWSE,     IDC_SHOW_IN_BROWSER, IDC_ANALIZE,  IDC_VISITOR_LIST};
    EXPECT_EQ(focusable, expected);
}

TEST_F(MainDialogTest, DialogIsAFixedSizeWindowWithCaptionIconAndDefaultButton) {
    EXPECT_EQ(dialog->GetTitle(), "Corvantis");
    EXPECT_EQ(dialog->GetId(), IDD_MAIN_DIALOG);
    // Dialog units scale with the dialog's font, so the expected pixel size changes with the font
    // while the template size stays fixed.
    EXPECT_EQ(dialog->GetClientSize(), dialog->ConvertDialogToPixels(wxSize(423, 389)));
    const long style = dialog->GetWindowStyle();
    EXPECT_TRUE(style & wxCAPTION);
    EXPECT_TRUE(style & wxSYSTEM_MENU);
    EXPECT_TRUE(style & wxMINIMIZE_BOX);
    EXPECT_FALSE(style & wxMAXIMIZE_BOX);
    EXPECT_FALSE(style & wxRESIZE_BORDER);

    // With FALLBACK_NONE, an invalid icon comes back unless the bundle holds that exact size. So
    // these checks prove both sizes are present, and the count of 2 rules out any others.
    EXPECT_TRUE(dialog->GetIcons().GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NONE).IsOk());
    EXPECT_TRUE(dialog->GetIcons().GetIcon(wxSize(16, 16), wxIconBundle::FALLBACK_NONE).IsOk());
    EXPECT_EQ(dialog->GetIcons().GetIconCount(), 2u);

    // Enter in an edit presses the default button.
    EXPECT_EQ(dialog->GetDefaultItem(), dialog->FindWindow(IDC_CONVERT));
    // None of the three edits takes wxTE_PROCESS_ENTER; an edit with that style would keep the
    // Enter key, and the default button would not fire.
    for (int id : {IDC_SOURCE_LOG, IDC_OUTPUT_XML, IDC_XML_LOG}) EXPECT_FALSE(Edit(id).HasFlag(wxTE_PROCESS_ENTER));
    // The dialog's font is the platform's GUI font, and dialog units follow it.
    EXPECT_EQ(dialog->GetFont(), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
}

TEST_F(MainDialogTest, StartsEmptyWithZeroTotalsAndFocusInTheSourceEdit) {
    // Each starting value is checked twice: once on the control itself and once through the
    // dialog's own accessor below.
    for (int id : {IDC_SOURCE_LOG, IDC_OUTPUT_XML, IDC_XML_LOG}) EXPECT_EQ(EditText(id), "") << id;
    EXPECT_FALSE(CheckBox(IDC_LOCAL_TIME).GetValue());
    EXPECT_FALSE(CheckBox(IDC_SHOW_IN_BROWSER).GetValue());
    for (int id : {IDC_TOTAL_VISITORS, IDC_TOTAL_PAGES, IDC_TOTAL_KB}) EXPECT_EQ(Text(id), "0") << id;
    EXPECT_EQ(Progress().GetValue(), 0);
    EXPECT_FALSE(dialog->IsConverting());
    EXPECT_EQ(dialog->GetSourceLog(), "");
    EXPECT_EQ(dialog->GetOutputXml(), "");
    EXPECT_EQ(dialog->GetXmlLog(), "");
    EXPECT_FALSE(dialog->GetLocalTime());
    EXPECT_FALSE(dialog->GetShowInBrowser());
    EXPECT_EQ(dialog->GetVisitorList().GetItemCount(), 0);
    // Keyboard focus arrives through the X server, later on a loaded machine.
    wxWindow* const sourceEdit = dialog->FindWindow(IDC_SOURCE_LOG);
    // The wait itself is not asserted; the check after it fails if five seconds pass without the
    // source edit taking focus.
    PumpUntil([sourceEdit] { return wxWindow::FindFocus() == sourceEdit; }, std::chrono::seconds(5));
    EXPECT_EQ(wxWindow::FindFocus(), sourceEdit);
}

TEST_F(MainDialogTest, VisitorListIsAVirtualReportWithFiveHeadedColumnsAndGridLines) {
    const VisitorListCtrl& list = dialog->GetVisitorList();
    const long style = list.GetWindowStyle();
    EXPECT_TRUE(style & wxLC_REPORT);
    EXPECT_TRUE(style & wxLC_VIRTUAL);
    // Several rows can be selected, so that Ctrl+A and Ctrl+C copy them all.
    EXPECT_FALSE(style & wxLC_SINGLE_SEL);
    EXPECT_TRUE(style & wxLC_HRULES);
    EXPECT_TRUE(style & wxLC_VRULES);
    struct Column {
        const char* heading;
        int templateWidth;
    };
    // Headings and template widths in pixels, in column order; entry i describes list column i.
    const Column columns[] = {
        {"IP address", 120}, {"Visits", 90}, {"Page Views", 90}, {"Bytes transfered", 100}, {"First Visit", 180}};
    // This is an ASSERT because the loop reads columns 0 to 4 and would fail on every missing one.
    ASSERT_EQ(list.GetColumnCount(), 5);
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(columns[index].heading);
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH | wxLIST_MASK_FORMAT);
        ASSERT_TRUE(list.GetColumn(index, item));
        EXPECT_EQ(item.GetText(), columns[index].heading);
        EXPECT_EQ(item.GetAlign(), wxLIST_FORMAT_LEFT);
        // Template pixels, grown with the font where it is larger.
        EXPECT_GE(item.GetWidth(), columns[index].templateWidth);
        // The column must also fit its heading in the list's font, so a 90-pixel column whose
        // heading measures 97 pixels must have grown to at least 97.
        EXPECT_GE(item.GetWidth(), list.GetTextExtent(columns[index].heading).x);
    }
}

TEST_F(MainDialogTest, LinkLabelsTakeTheBannerPlacesAndTargets) {
    auto* banner = dynamic_cast<CLinkLabel*>(dialog->FindWindow(IDC_BANNER));
    auto* product = dynamic_cast<CStyledLinkLabel*>(dialog->FindWindow(IDC_PRODUCT_LINK));
    auto* advert = dynamic_cast<CStyledLinkLabel*>(dialog->FindWindow(IDC_ADVERT_LINK));
    // This is an ASSERT because FindWindow gives null for a missing id and dynamic_cast gives null
    // for another class, and the code below dereferences all three.
    ASSERT_TRUE(banner && product && advert);
    EXPECT_TRUE(banner->HasFlag(wxBORDER_SUNKEN));
    // The banner fills its box, scaled with the font as the box is.
    ASSERT_TRUE(banner->GetBitmap().IsOk());
    const wxSize shown = banner->GetBitmap().GetSize();
    // The bitmap is sized to the client area inside the sunken border, not to the whole window.
    EXPECT_EQ(shown, banner->GetClientSize());
    // The ratio of 612 to 86 is near 7.12, with a tolerance near 0.71: a 714x100 bitmap passes,
    // and a 612x120 one does not.
    EXPECT_NEAR(double(shown.x) / shown.y, 612.0 / 86.0, 612.0 / 86.0 * 0.1);
    EXPECT_NE(product->GetLabel(), "");
    EXPECT_TRUE(advert->GetLabel().Contains("Quenvar"));
    EXPECT_TRUE(product->GetLabel().Contains("Quenvar"));
}

}  // namespace
}  // namespace corvantis::test
