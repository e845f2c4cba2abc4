/*
 * Converts between the core's byte strings and wxString, falling back to Latin-1 for bytes that
 * are not valid UTF-8.
 */
#include "app/WxText.h"

namespace corvantis {

wxString ToWx(std::string_view bytes) {
    if (bytes.empty()) return {};
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // Empty input already returned, so an empty FromUTF8 result here means invalid UTF-8.
    if (text.empty()) text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return text;
}

std::string FromWx(const wxString& text) {
    return text.utf8_string();
}

}  // namespace corvantis
