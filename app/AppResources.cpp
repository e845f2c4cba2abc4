/*
 * Turns embedded resources into toolkit objects. Picture bytes are decoded as PNG into bitmaps,
 * which feed scaling and the application icon bundle, and string resources become toolkit text.
 * Message boxes take their caption from ApplicationTitle.
 */
#include "app/AppResources.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include "app/WxText.h"
#include "res/EmbeddedResources.h"
#include "res/ResourceIds.h"

namespace corvantis {

wxBitmap LoadPicture(int id, int size) {
    const auto bytes = GetResourceData(id, size);
    if (bytes.empty()) return {};
    // Registers the PNG decoder on first use; later calls find it already registered.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image(stream, wxBITMAP_TYPE_PNG);
    if (!image.IsOk()) return {};
    return wxBitmap(image);
}

wxBitmap ScaledTo(const wxBitmap& picture, wxSize size) {
    // An invalid picture, a zero or negative size, or a picture already of that size comes back
    // unchanged.
    if (!picture.IsOk() || size.x <= 0 || size.y <= 0 || picture.GetSize() == size) return picture;
    return wxBitmap(picture.ConvertToImage().Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH));
}

wxIconBundle LoadApplicationIcon() {
    wxIconBundle icons;
    // A size whose picture is missing or undecodable is skipped, so the bundle can end up with one
    // icon or none.
    for (int size : {32, 16}) {
        const wxBitmap picture = LoadPicture(IDR_MAINFRAME, size);
        if (!picture.IsOk()) continue;
        wxIcon icon;
        icon.CopyFromBitmap(picture);
        icons.AddIcon(icon);
    }
    return icons;
}

wxCursor LoadLinkCursor() {
    // The toolkit's own pointing hand: it follows the desktop's cursor theme,
    // which a picture of ours would not.
    return wxCursor(wxCURSOR_HAND);
}

wxString LoadResourceText(int id) {
    return ToWx(GetResourceString(id));
}

wxString ApplicationTitle() {
    // The application name when an application object exists and has one; otherwise the
    // executable's file name without its extension.
    if (wxTheApp && !wxTheApp->GetAppName().empty()) return wxTheApp->GetAppName();
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetName();
}

void ShowMessage(wxWindow* parent, const wxString& text, bool isError) {
    wxMessageBox(text, ApplicationTitle(), wxOK | wxCENTRE | (isError ? wxICON_ERROR : wxICON_INFORMATION), parent);
}

}  // namespace corvantis
