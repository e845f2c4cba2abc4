#pragma once
// The core speaks bytes (UTF-8 on this platform); the toolkit speaks wxString.
// These two are the only crossing.

#include <string>
#include <string_view>

#include <wx/string.h>

namespace corvantis {

// Bytes to toolkit text. Valid UTF-8 is taken as such; anything else is read
// as Latin-1 so that no byte is lost from view.
wxString ToWx(std::string_view bytes);
// Toolkit text to UTF-8 bytes.
std::string FromWx(const wxString& text);

}  // namespace corvantis
