/*
 * Places template controls and enlarges them to fit their text. TemplateRect converts dialog units
 * with the dialog's font, and CreateTemplateControl builds a plain control for a row.
 * FitChildrenToText measures every child into LayoutItems, and GrowToFit widens and then heightens
 * each one within its neighbours, its group box and the client area. Items are processed in index
 * order, so each item sees earlier items at their already grown size, and only changed rectangles
 * are applied to the windows.
 */
#include "app/DialogLayout.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "app/AppResources.h"
#include "app/DialogTemplate.h"
#include "app/WxText.h"
#include "res/ResourceIds.h"

namespace corvantis {
namespace {

int Right(const wxRect& r) {
    return r.x + r.width;  // one past the last column
}

int Bottom(const wxRect& r) {
    return r.y + r.height;
}

bool OverlapsVertically(const wxRect& a, const wxRect& b) {
    return a.y < Bottom(b) && b.y < Bottom(a);
}

bool OverlapsHorizontally(const wxRect& a, const wxRect& b) {
    return a.x < Right(b) && b.x < Right(a);
}

// The right-hand limit starts at the client width less gap. It is tightened by a group box that
// wholly contains the item, and by any item sharing its rows that starts at or past its right
// edge. Example: x 10, width 50, needed 80, a neighbour at x 70, gap 2: limit 68, width min(80,
// 58) = 58.
void Widen(std::vector<LayoutItem>& items, std::size_t index, wxSize client, int gap) {
    wxRect& rect = items[index].rect;
    int limit = client.x - gap;
    for (std::size_t other = 0; other < items.size(); ++other) {
        if (other == index) continue;
        const wxRect& o = items[other].rect;
        if (items[other].container && o.Contains(rect)) {
            limit = std::min(limit, Right(o) - gap);
        } else if (OverlapsVertically(o, rect) && o.x >= Right(rect)) {
            limit = std::min(limit, o.x - gap);
        }
    }
    const int width = std::min(items[index].needed.x, limit - rect.x);
    // Only ever grows; a limit already inside the box leaves the width as it is.
    if (width > rect.width) rect.width = width;
}

// Top and bottom are bounded by a containing group box (inset by gap) and by items sharing its
// columns above or below it.
void Heighten(std::vector<LayoutItem>& items, std::size_t index, wxSize client, int gap) {
    wxRect& rect = items[index].rect;
    int top = 0;
    int bottom = client.y;
    for (std::size_t other = 0; other < items.size(); ++other) {
        if (other == index) continue;
        const wxRect& o = items[other].rect;
        if (items[other].container && o.Contains(rect)) {
            top = std::max(top, o.y + gap);
            bottom = std::min(bottom, Bottom(o) - gap);
        } else if (OverlapsHorizontally(o, rect)) {
            if (Bottom(o) <= rect.y) top = std::max(top, Bottom(o) + gap);
            if (o.y >= Bottom(rect)) bottom = std::min(bottom, o.y - gap);
        }
    }
    const int extra = items[index].needed.y - rect.height;
    // Grow around the middle, but never move the top down.
    const int newTop = std::min(std::max(rect.y - extra / 2, top), rect.y);
    // The bottom bound never falls below the current bottom. Example: y 100, height 10, needed 16,
    // top bound 95, bottom bound 120: extra 6, newTop min(max(97, 95), 100) = 97, newBottom
    // min(113, 120) = 113, height 16.
    const int newBottom = std::min(newTop + items[index].needed.y, std::max(bottom, Bottom(rect)));
    if (newBottom - newTop > rect.height) {
        rect.y = newTop;
        rect.height = newBottom - newTop;
    }
}

}  // namespace

wxRect TemplateRect(wxWindow& dialog, const ControlTemplate& row) {
    const wxPoint position = dialog.ConvertDialogToPixels(wxPoint(row.x, row.y));
    const wxSize size = dialog.ConvertDialogToPixels(wxSize(row.width, row.height));
    return {position, size};
}

wxWindow* CreateTemplateControl(wxWindow& dialog, const ControlTemplate& row) {
    const wxRect rect = TemplateRect(dialog, row);
    const wxPoint pos = rect.GetPosition();
    const wxSize size = rect.GetSize();
    const wxString text = ToWx(row.text);
    // A negative template id means no id of its own, so the toolkit assigns one.
    const wxWindowID id = row.id < 0 ? wxID_ANY : row.id;
    switch (row.kind) {
        case ControlKind::ProgressBar:
            return new wxGauge(&dialog, id, 100, pos, size, wxGA_HORIZONTAL | wxGA_SMOOTH | wxBORDER_SIMPLE);
        case ControlKind::Edit: return new wxTextCtrl(&dialog, id, text, pos, size);
        case ControlKind::Label:
            return new wxStaticText(&dialog, id, text, pos, size, wxALIGN_LEFT | wxST_NO_AUTORESIZE);
        case ControlKind::LabelNoPrefix: {
            // The label is made empty and given its text through SetLabelText, so an ampersand is
            // shown rather than taken as a mnemonic.
            auto* label = new wxStaticText(&dialog, id, {}, pos, size, wxALIGN_LEFT | wxST_NO_AUTORESIZE);
            label->SetLabelText(text);
            return label;
        }
        case ControlKind::PushButton: return new wxButton(&dialog, id, text, pos, size);
        case ControlKind::DefaultPushButton: {
            auto* button = new wxButton(&dialog, id, text, pos, size);
            button->SetDefault();
            return button;
        }
        case ControlKind::Picture: {
            auto* picture = new wxStaticBitmap(&dialog, id, wxNullBitmap, pos, size, wxBORDER_SUNKEN);
            // The bitmap is set after creation so that it is scaled to the client size left inside
            // the sunken border.
            picture->SetBitmap(TemplatePicture(IDB_BANNER, picture->GetClientSize()));
            return picture;
        }
        // An icon keeps its own size, as the platform's static icons do.
        case ControlKind::Icon:
            return new wxStaticBitmap(&dialog, id, LoadPicture(IDR_MAINFRAME, 32), pos, wxDefaultSize);
        case ControlKind::GroupBox: return new wxStaticBox(&dialog, id, text, pos, size);
        case ControlKind::CheckBox: return new wxCheckBox(&dialog, id, text, pos, size);
        case ControlKind::ListView:
            return new wxListCtrl(&dialog, id, pos, size, wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    }
    // Reached only for a kind outside the listed values.
    return nullptr;
}

wxBitmap TemplatePicture(int id, wxSize clientSize) {
    return ScaledTo(LoadPicture(id), clientSize);
}

void GrowToFit(std::vector<LayoutItem>& items, wxSize client, int gap) {
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (items[index].needed.x > items[index].rect.width) Widen(items, index, client, gap);
        if (items[index].needed.y > items[index].rect.height) Heighten(items, index, client, gap);
    }
}

void FitChildrenToText(wxWindow& dialog) {
    std::vector<wxWindow*> children;
    std::vector<LayoutItem> items;
    for (wxWindow* child : dialog.GetChildren()) {
        // needed stays 0 (any size) for kinds not measured below, such as gauges, lists and
        // pictures.
        LayoutItem item{child->GetRect(), wxSize(0, 0), false};
        if (dynamic_cast<wxStaticBox*>(child)) {
            // A group box only bounds other items; it never grows itself.
            item.container = true;
        } else if (dynamic_cast<wxTextCtrl*>(child)) {
            item.needed.y = child->GetBestSize().y;  // the edit scrolls its text
        } else if (dynamic_cast<wxButton*>(child) || dynamic_cast<wxCheckBox*>(child) ||
                   dynamic_cast<wxStaticTextBase*>(child)) {
            item.needed = child->GetBestSize();
        }
        children.push_back(child);
        items.push_back(item);
    }
    // The gap is two device-independent pixels, scaled with the screen's DPI.
    GrowToFit(items, dialog.GetClientSize(), dialog.FromDIP(2));
    for (std::size_t index = 0; index < children.size(); ++index) {
        if (children[index]->GetRect() != items[index].rect) children[index]->SetSize(items[index].rect);
    }
}

}  // namespace corvantis
