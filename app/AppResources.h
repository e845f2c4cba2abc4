#pragma once
// The window's resources as toolkit objects, and the message box every
// outcome is shown in.

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/iconbndl.h>
#include <wx/string.h>

class wxWindow;

namespace corvantis {

// A picture resource (see res/EmbeddedResources.h); an invalid bitmap when the
// resource is missing or does not decode.
wxBitmap LoadPicture(int id, int size = 0);
// `picture` scaled to `size` (smoothly); unchanged when it has that size.
wxBitmap ScaledTo(const wxBitmap& picture, wxSize size);
// Icon 128 in both of its sizes.
wxIconBundle LoadApplicationIcon();
// Cursor 129, the links' pointing hand with its hot spot at the fingertip.
wxCursor LoadLinkCursor();
// A string resource as toolkit text.
wxString LoadResourceText(int id);

// The caption of every message box: the program file's name without its
// extension.
wxString ApplicationTitle();
// A modal message with an OK button and the application title as caption.
void ShowMessage(wxWindow* parent, const wxString& text, bool isError = false);

}  // namespace corvantis
