#pragma once
// The About box: the program's name and version, the maker's notice line and
// home page address, both links to the home page.

#include <wx/dialog.h>

#include "app/LinkLabel.h"

namespace corvantis {

class DataExchange;
class ShellLauncher;

class CAboutDlg final : public wxDialog {
public:
    // Template 100, centred over `parent`.
    CAboutDlg(wxWindow* parent, ShellLauncher& launcher);
    ~CAboutDlg() override;
    CAboutDlg(const CAboutDlg&) = delete;
    CAboutDlg& operator=(const CAboutDlg&) = delete;

    const CStyledLinkLabel& GetHomePageLink() const { return m_linkHomePage; }
    const CStyledLinkLabel& GetNoticeLink() const { return m_linkNotice; }

private:
    void DoDataExchange(DataExchange& exchange);

    CStyledLinkLabel m_linkHomePage;
    CStyledLinkLabel m_linkNotice;
};

}  // namespace corvantis
