#include "app/LinkLabel.h"

#include "app/AppResources.h"
#include "app/ShellLauncher.h"
#include "app/WxText.h"
#include "base/Maker.h"

namespace corvantis {
namespace {

// A label without a target takes its own text as the target at the first
// click and keeps it; then the target is opened, every click again.
void OpenLinkTarget(std::string& url, const wxString& windowText, ShellLauncher& launcher) {
    if (url.empty()) url = FromWx(windowText);
    launcher.OpenUrl(url);  // a browser that cannot be started is not reported
}

}  // namespace

CLinkLabel::CLinkLabel(ShellLauncher& launcher) : m_hCursor(LoadLinkCursor()), m_launcher(launcher) {
    SetUrl(std::string(maker::homePageUrl));
}

CLinkLabel::~CLinkLabel() = default;

bool CLinkLabel::Create(wxWindow* parent, wxWindowID id, const wxBitmap& picture, const wxPoint& pos,
                        const wxSize& size, long style) {
    if (!wxGenericStaticBitmap::Create(parent, id, picture, pos, size, style)) return false;
    if (m_hCursor.IsOk()) SetCursor(m_hCursor);
    Bind(wxEVT_LEFT_DOWN, &CLinkLabel::OnLButtonDown, this);
    return true;
}

void CLinkLabel::OnLButtonDown(wxMouseEvent& event) {
    OpenLinkTarget(m_strUrl, GetLabel(), m_launcher);
    event.Skip();
}

CStyledLinkLabel::CStyledLinkLabel(ShellLauncher& launcher)
    : m_crText(0, 0, 255), m_hCursor(LoadLinkCursor()), m_strUrl(maker::homePageUrl), m_launcher(launcher) {}

CStyledLinkLabel::~CStyledLinkLabel() = default;

bool CStyledLinkLabel::Create(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos,
                              const wxSize& size) {
    if (!wxGenericStaticText::Create(parent, id, text, pos, size, wxST_NO_AUTORESIZE)) return false;
    m_font = GetFont().Underlined();
    SetFont(m_font);
    SetForegroundColour(m_crText);
    if (m_hCursor.IsOk()) SetCursor(m_hCursor);
    Bind(wxEVT_LEFT_DOWN, &CStyledLinkLabel::OnLButtonDown, this);
    return true;
}

void CStyledLinkLabel::OnLButtonDown(wxMouseEvent& event) {
    OpenLinkTarget(m_strUrl, GetLabel(), m_launcher);
    event.Skip();
}

}  // namespace corvantis
