/*
 * Implements one exchange pass. Each call finds its control by id, checks that it has the expected
 * type, and then either copies the control's value into the member (saving) or writes the member
 * into the control.
 */
#include "app/DataExchange.h"

#include <string>

#include <wx/checkbox.h>
#include <wx/debug.h>
#include <wx/textctrl.h>

#include "app/WxText.h"
#include "base/Error.h"

namespace corvantis {
namespace {

// A template without the control is a fault of the program, not of the user.
template <class Control>
Control& Find(wxWindow& dialog, int id) {
    auto* control = dynamic_cast<Control*>(dialog.FindWindow(id));
    // A missing id, or a control of another type, throws rather than being skipped.
    if (!control) {
        throw Error(ErrorCode::InvalidArgument,
                    "data exchange: no control of the expected kind with id " + std::to_string(id));
    }
    return *control;
}

}  // namespace

void DataExchange::Control(int id, wxWindow& control) {
    wxASSERT_MSG(m_dialog.FindWindow(id) == &control, "data exchange: member is not the control");
    (void)id;
    (void)control;
}

void DataExchange::Text(int id, std::string& value) {
    auto& edit = Find<wxTextCtrl>(m_dialog, id);
    if (m_bSave) {
        value = FromWx(edit.GetValue());
    } else {
        edit.ChangeValue(ToWx(value));
    }
}

void DataExchange::Check(int id, bool& value) {
    auto& box = Find<wxCheckBox>(m_dialog, id);
    if (m_bSave) {
        value = box.GetValue();
    } else {
        box.SetValue(value);
    }
}

void DataExchange::Check(int id, std::atomic<bool>& value) {
    // The check box exchange works on a plain bool; the atomic is written back only when saving.
    bool state = value.load();
    Check(id, state);
    if (m_bSave) value.store(state);
}

}  // namespace corvantis
