#pragma once
// The two dialog templates as data: every control with its id, kind, text,
// and place in dialog units. Template order is creation order and therefore
// tab order.

#include <span>
#include <string_view>

namespace corvantis {

enum class ControlKind {
    ProgressBar,
    Edit,           // bordered, tab stop, scrolls horizontally
    Label,          // left-aligned static text
    LabelNoPrefix,  // the same, an ampersand shown as written
    PushButton,
    DefaultPushButton,
    Picture,  // static bitmap, sunken, notifies clicks
    Icon,     // static icon
    GroupBox,
    CheckBox,  // automatic check box
    ListView,  // report view, single selection, bordered
};

struct ControlTemplate {
    int id;  // -1 for a control that nothing refers to
    ControlKind kind;
    std::string_view text;
    int x, y, width, height;  // dialog units
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    int width, height;  // client area, dialog units
    std::span<const ControlTemplate> controls;
};

// Template 102, the main dialog.
const DialogTemplate& MainDialogTemplate();
// Template 100, the About box.
const DialogTemplate& AboutDialogTemplate();

}  // namespace corvantis
