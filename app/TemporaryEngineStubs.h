#pragma once
// Stand-ins until the engine branch is merged. Deleted with the merge.

#include <string>
#include <string_view>

#include "xml/XmlCursor.h"

namespace corvantis {

inline constexpr std::string_view kHomePageUrl = "http://www.brelmot.example/";
inline constexpr std::string_view kDownloadsUrl = "http://www.brelmot.example/downloads/";

bool FindVisitorElement(CXmlCursor& cursor, const std::string& host);

}  // namespace corvantis
