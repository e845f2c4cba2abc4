#pragma once
// Static controls that act as links: a pointing hand over their whole
// rectangle, and a left click opens their target address in the browser.
// CLinkLabel keeps its picture's own look (the main dialog's banner);
// CStyledLinkLabel draws its text blue and underlined on the dialog's own
// background.
//
// Both are the generic (self-drawn) static controls of the toolkit: unlike
// the native ones they own a window, so they receive the pointer and the
// click anywhere in their rectangle.

#include <string>

#include <wx/colour.h>
#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/generic/statbmpg.h>
#include <wx/generic/stattextg.h>

namespace corvantis {

class ShellLauncher;

class CLinkLabel final : public wxGenericStaticBitmap {
public:
    // Target: the maker's home page. The window comes with Create().
    explicit CLinkLabel(ShellLauncher& launcher);
    ~CLinkLabel() override;
    CLinkLabel(const CLinkLabel&) = delete;
    CLinkLabel& operator=(const CLinkLabel&) = delete;

    bool Create(wxWindow* parent, wxWindowID id, const wxBitmap& picture, const wxPoint& pos, const wxSize& size,
                long style);

    void SetUrl(const std::string& url) { m_strUrl = url; }
    const std::string& GetUrl() const { return m_strUrl; }

private:
    void OnLButtonDown(wxMouseEvent& event);

    wxCursor m_hCursor;
    std::string m_strUrl;
    ShellLauncher& m_launcher;
};

class CStyledLinkLabel final : public wxGenericStaticText {
public:
    // Target: the maker's home page. The window comes with Create().
    explicit CStyledLinkLabel(ShellLauncher& launcher);
    ~CStyledLinkLabel() override;
    CStyledLinkLabel(const CStyledLinkLabel&) = delete;
    CStyledLinkLabel& operator=(const CStyledLinkLabel&) = delete;

    // Makes the window and gives it the link's look: an underlined copy of
    // the font it inherits, the link colour, the pointing hand.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos, const wxSize& size);

    void SetUrl(const std::string& url) { m_strUrl = url; }
    const std::string& GetUrl() const { return m_strUrl; }
    const wxColour& GetLinkColour() const { return m_crText; }

private:
    void OnLButtonDown(wxMouseEvent& event);

    wxColour m_crText;
    wxCursor m_hCursor;
    std::string m_strUrl;
    wxFont m_font;
    ShellLauncher& m_launcher;
};

}  // namespace corvantis
