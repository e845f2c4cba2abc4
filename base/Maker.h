#pragma once
// The maker, as the XML log, the window and the package name it.

#include <string_view>

namespace corvantis::maker {

inline constexpr std::string_view vendorName = "Brelmot LLC.";
inline constexpr std::string_view homePageUrl = "https://www.brelmot.example/";
inline constexpr std::string_view downloadsUrl = "https://www.brelmot.example/downloads/";

}  // namespace corvantis::maker
