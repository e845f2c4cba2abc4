/*
 * Builds the About box from its template: font first, then the client size in dialog units, then
 * one control per row. The two link rows become the member link labels and the other rows become
 * plain template controls. Afterwards the text-fitting pass runs, then a loading exchange pass,
 * and the box centres on its parent.
 */
#include "app/AboutDlg.h"

#include <wx/settings.h>

#include "app/DataExchange.h"
#include "app/DialogLayout.h"
#include "app/DialogTemplate.h"
#include "app/WxText.h"
#include "res/ResourceIds.h"

namespace corvantis {

CAboutDlg::CAboutDlg(wxWindow* parent, ShellLauncher& launcher) : m_linkHomePage(launcher), m_linkNotice(launcher) {
    const DialogTemplate& layout = AboutDialogTemplate();
    Create(parent, IDD_ABOUTBOX, ToWx(layout.caption), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    // Dialog units are derived from the font, so it is set before the client size and before every
    // TemplateRect conversion.
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    SetClientSize(ConvertDialogToPixels(wxSize(layout.width, layout.height)));
    for (const ControlTemplate& row : layout.controls) {
        const wxRect rect = TemplateRect(*this, row);
        if (row.id == IDC_HOMEPAGE_LINK) {
            m_linkHomePage.Create(this, row.id, ToWx(row.text), rect.GetPosition(), rect.GetSize());
        } else if (row.id == IDC_NOTICE_LINK) {
            m_linkNotice.Create(this, row.id, ToWx(row.text), rect.GetPosition(), rect.GetSize());
        } else {
            CreateTemplateControl(*this, row);
        }
    }
    FitChildrenToText(*this);
    // A loading pass; Control() only asserts, in debug builds, that each member is the window with
    // its id.
    DataExchange exchange(*this, false);
    DoDataExchange(exchange);
    CentreOnParent();
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(DataExchange& exchange) {
    exchange.Control(IDC_HOMEPAGE_LINK, m_linkHomePage);
    exchange.Control(IDC_NOTICE_LINK, m_linkNotice);
}

}  // namespace corvantis
