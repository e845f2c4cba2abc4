#pragma once
// Small helpers shared by the XML tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "xml/XmlCursor.h"

namespace corvantis::testing {

inline constexpr std::string_view kSavedDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The saved form without its declaration and final line feed: the tree alone.
inline std::string Body(const CXmlCursor& cursor) {
    std::string saved = cursor.SaveToString();
    EXPECT_TRUE(saved.starts_with(kSavedDeclaration)) << saved;
    EXPECT_TRUE(saved.ends_with('\n')) << saved;
    if (!saved.starts_with(kSavedDeclaration) || !saved.ends_with('\n')) return saved;
    return saved.substr(kSavedDeclaration.size(), saved.size() - kSavedDeclaration.size() - 1);
}

// The `id` attribute of the current element: names the element a test stands on.
inline std::string CurrentId(const CXmlCursor& cursor) {
    return cursor.GetAttributeText("id");
}

}  // namespace corvantis::testing
