#pragma once
// Moving values between a dialog's controls and its members, in one
// direction per pass: from the controls into the members (saving) or from
// the members into the controls. A dialog lists its pairs once, in its
// DoDataExchange, and both directions run through that list.

#include <atomic>
#include <string>

class wxWindow;

namespace corvantis {

class DataExchange {
public:
    DataExchange(wxWindow& dialog, bool saveAndValidate) : m_dialog(dialog), m_bSave(saveAndValidate) {}

    // A control member: the member is the dialog's control with this id, made
    // with the dialog, so there is nothing to attach on any pass. Listed so
    // that the table names every control the dialog keeps.
    void Control(int id, wxWindow& control);
    // The edit's whole text, no length limit and no validation.
    void Text(int id, std::string& value);
    // The check box's state.
    void Check(int id, bool& value);
    void Check(int id, std::atomic<bool>& value);

private:
    wxWindow& m_dialog;
    bool m_bSave;
};

}  // namespace corvantis
