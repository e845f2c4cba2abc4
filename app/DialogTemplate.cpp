/*
 * Holds both dialog templates as constant tables of control rows: id, kind, text and rectangle in
 * dialog units, plus each dialog's caption and client size. The dialogs walk these rows in order
 * to create their controls. Rows whose id a dialog handles itself become member controls, and the
 * rest are built by CreateTemplateControl.
 */
#include "app/DialogTemplate.h"

#include <array>

#include <wx/defs.h>

#include "base/Maker.h"
#include "res/ResourceIds.h"
#include "res/VersionInfo.h"

namespace corvantis {
namespace {

using K = ControlKind;

// Rows with id -1 get no id of their own (the toolkit assigns one), so nothing can find them by
// id.
constexpr std::array kMainControls{
    ControlTemplate{IDC_PROGRESS, K::ProgressBar, "Progress1", 21, 167, 322, 14},
    ControlTemplate{IDC_SOURCE_LOG, K::Edit, "", 78, 111, 265, 14},
    ControlTemplate{IDC_OUTPUT_XML, K::Edit, "", 78, 130, 265, 14},
    ControlTemplate{-1, K::Label, "Source Log file:", 20, 112, 50, 8},
    ControlTemplate{-1, K::Label, "Output XML file:", 20, 131, 52, 8},
    ControlTemplate{IDC_OPEN, K::PushButton, "Open", 352, 111, 50, 14},
    ControlTemplate{IDC_SAVE, K::PushButton, "Save", 352, 130, 50, 14},
    ControlTemplate{IDC_CONVERT, K::DefaultPushButton, "Convert", 352, 149, 50, 14},
    ControlTemplate{IDC_BANNER, K::Picture, "", 7, 7, 409, 54},
    ControlTemplate{IDC_PRODUCT_LINK, K::Label, "Quenvar Log Analyzer", 156, 64, 111, 8},
    ControlTemplate{IDC_ADVERT_LINK, K::Label,
                    "Quenvar turns XML logs into charts and reports of every visitor. "
                    "Download it now!",
                    15, 77, 393, 8},
    ControlTemplate{-1, K::GroupBox, "Convert Apache Log File to XML document", 13, 94, 395, 94},
    ControlTemplate{IDC_LOCAL_TIME, K::CheckBox, "Convert Log Time to Local Computer Time", 20, 151, 146, 10},
    ControlTemplate{IDC_VIEW_LOG, K::PushButton, "View Log", 352, 167, 50, 14},
    ControlTemplate{-1, K::Label, "Select XML Log:", 19, 207, 54, 8},
    ControlTemplate{IDC_XML_LOG, K::Edit, "", 78, 205, 210, 14},
    ControlTemplate{IDC_BROWSE, K::PushButton, "Browse...", 292, 205, 50, 14},
    ControlTemplate{-1, K::GroupBox, "Analize XML Log File", 14, 191, 394, 37},
    ControlTemplate{IDC_SHOW_IN_BROWSER, K::CheckBox, "Show XML Log File in Browser after converting", 173, 151, 167,
                    10},
    ControlTemplate{IDC_ANALIZE, K::PushButton, "Analize", 352, 205, 50, 14},
    ControlTemplate{-1, K::Label, "Total Visitors:", 17, 234, 43, 8},
    ControlTemplate{IDC_TOTAL_VISITORS, K::Label, "0", 64, 234, 82, 8},
    ControlTemplate{-1, K::Label, "Total Pages:", 157, 234, 41, 8},
    ControlTemplate{IDC_TOTAL_PAGES, K::Label, "0", 202, 234, 81, 8},
    ControlTemplate{-1, K::Label, "Total KB:", 290, 234, 30, 8},
    ControlTemplate{IDC_TOTAL_KB, K::Label, "0", 327, 234, 77, 8},
    ControlTemplate{IDC_VISITOR_LIST, K::ListView, "List1", 15, 248, 392, 134},
};

// The notice and home page rows are plain labels here; the About box swaps them for styled link
// labels by id. The version line is LabelNoPrefix so that an ampersand in it is shown as written.
constexpr std::array kAboutControls{
    ControlTemplate{-1, K::Icon, "", 11, 17, 21, 20},
    ControlTemplate{-1, K::LabelNoPrefix, version::kAboutVersionText, 40, 16, 119, 8},
    ControlTemplate{IDC_NOTICE_LINK, K::Label, "Copyright (C) Brelmot LLC.", 40, 30, 119, 8},
    // The platform's OK command ends the box.
    ControlTemplate{wxID_OK, K::DefaultPushButton, "OK", 178, 7, 50, 14},
    ControlTemplate{IDC_HOMEPAGE_LINK, K::Label, maker::homePageUrl, 40, 44, 119, 8},
};

// Width and height are the client area in dialog units, converted with the dialog's font at
// creation.
constexpr DialogTemplate kMainDialog{IDD_MAIN_DIALOG, "Corvantis", 423, 389, kMainControls};
constexpr DialogTemplate kAboutDialog{IDD_ABOUTBOX, "About Corvantis", 235, 71, kAboutControls};

}  // namespace

// Returns a reference to namespace-scope constant data, valid for the whole program, so callers
// may keep it and its control span.
const DialogTemplate& MainDialogTemplate() {
    return kMainDialog;
}

const DialogTemplate& AboutDialogTemplate() {
    return kAboutDialog;
}

}  // namespace corvantis
