/*
 * Holds the values of the version resource as constants. kFileVersion and the two version texts
 * state the same four numbers, the texts comma separated, so a change to one belongs in all three.
 */
#pragma once
// The program's version information (resource VS_VERSION_INFO).

#include <string_view>

namespace corvantis::version {

inline constexpr int kFileVersion[4] = {1, 0, 0, 1};
inline constexpr std::string_view kFileVersionText = "1, 0, 0, 1";
inline constexpr std::string_view kProductVersionText = "1, 0, 0, 1";
inline constexpr std::string_view kFileDescription = "Corvantis MFC Application";
inline constexpr std::string_view kProductName = "Corvantis Application";
inline constexpr std::string_view kInternalName = "Corvantis";
inline constexpr std::string_view kOriginalFilename = "Corvantis.EXE";
inline constexpr std::string_view kCompanyName = "";
inline constexpr std::string_view kLegalTrademarks = "";

}  // namespace corvantis::version
