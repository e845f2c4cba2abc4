#pragma once
// The resources built into the program, found by number (see ResourceIds.h).
// Toolkit-free: pictures come back as the bytes of their PNG files.

#include <cstddef>
#include <span>
#include <string_view>

namespace corvantis {

// The PNG bytes of a picture resource: for the icon group IDR_MAINFRAME the
// image whose side is `size` pixels (32 or 16); for IDB_BANNER `size` is 0.
// Empty when there is no such resource.
std::span<const unsigned char> GetResourceData(int id, int size = 0);

// A string of the string table; empty text for an unknown id.
std::string_view GetResourceString(int id);

}  // namespace corvantis
