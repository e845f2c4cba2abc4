#pragma once
// Placing template controls: dialog units to pixels, then making room for
// texts that the platform's font draws wider (or taller) than the template's
// boxes allow.

#include <vector>

#include <wx/gdicmn.h>

class wxWindow;

namespace corvantis {

struct ControlTemplate;

// The control's rectangle in pixels of `dialog`'s client area, converted with
// the dialog units of the dialog's font.
wxRect TemplateRect(wxWindow& dialog, const ControlTemplate& row);

struct LayoutItem {
    wxRect rect;             // where the template puts the control
    wxSize needed;           // the smallest size that shows its whole text; 0 = any
    bool container = false;  // a group box; other controls lie inside it
};

// Widens each item whose text needs more than its box, up to the nearest
// neighbour on its right (less `gap`), the edge of the group box holding it
// and the client area; heightens it around its middle the same way. Items are
// never shrunk and never moved, and no two items that did not overlap come to
// overlap.
void GrowToFit(std::vector<LayoutItem>& items, wxSize client, int gap);

// Makes the control of a row that no member stands for, as a child of
// `dialog` at its template place (the toolkit owns it). Texts are the
// template's; buttons, edits and check boxes take the tab stop.
wxWindow* CreateTemplateControl(wxWindow& dialog, const ControlTemplate& row);

// A picture resource for a template picture box of `clientSize`. The box is
// the picture's own size at the template's font; with another font the
// picture is scaled with the box (the two dialog-unit axes may scale a
// little differently, so its proportions may change by a few per cent).
wxBitmap TemplatePicture(int id, wxSize clientSize);

// Measures every child of `dialog` (GetBestSize) and applies GrowToFit to
// them, so that no text is clipped.
void FitChildrenToText(wxWindow& dialog);

}  // namespace corvantis
