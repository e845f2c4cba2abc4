// The resources built into the program.

#include <gtest/gtest.h>
#include <wx/image.h>

#include "GuiTestSupport.h"
#include "app/AppResources.h"
#include "res/EmbeddedResources.h"
#include "res/ResourceIds.h"
#include "res/VersionInfo.h"

namespace corvantis::test {
namespace {

// One expected picture: the id, the size passed with it (0 for the banner), and the width and
// height it must load at.
struct PictureRow {
    int id;
    int size;
    int width;
    int height;
};

TEST(ResourceTest, PicturesAreEmbeddedWithTheirSizes) {
    // Skipped without a display, as LoadPicture returns a wxBitmap.
    if (!GuiAvailable()) GTEST_SKIP() << "no display";
    const PictureRow rows[] = {{IDR_MAINFRAME, 32, 32, 32}, {IDR_MAINFRAME, 16, 16, 16}, {IDB_BANNER, 0, 612, 86}};
    for (const PictureRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.id << "/" << row.size);
        EXPECT_FALSE(GetResourceData(row.id, row.size).empty());
        const wxBitmap picture = LoadPicture(row.id, row.size);
        ASSERT_TRUE(picture.IsOk());
        EXPECT_EQ(picture.GetWidth(), row.width);
        EXPECT_EQ(picture.GetHeight(), row.height);
    }
    // A size the icon lacks, 48, and an id that names a dialog rather than a picture both give
    // empty data.
    EXPECT_TRUE(GetResourceData(IDR_MAINFRAME, 48).empty());
    EXPECT_TRUE(GetResourceData(IDD_ABOUTBOX).empty());
    EXPECT_FALSE(LoadPicture(12345).IsOk());
}

TEST(ResourceTest, StringsAndVersion) {
    EXPECT_EQ(GetResourceString(IDS_ABOUTBOX), "&About Corvantis...");
    EXPECT_EQ(GetResourceString(999), "");
    // The text form separates the numbers with a comma and a space; the same four numbers joined
    // by dots must equal the project version.
    EXPECT_EQ(version::kFileVersionText, "1, 0, 0, 1");
    const std::string dotted =
        std::to_string(version::kFileVersion[0]) + "." + std::to_string(version::kFileVersion[1]) + "." +
        std::to_string(version::kFileVersion[2]) + "." + std::to_string(version::kFileVersion[3]);
    EXPECT_EQ(dotted, CORVANTIS_PROJECT_VERSION);
}

}  // namespace
}  // namespace corvantis::test
