/*
 * Finds resource data by number in two constant tables: a picture by id and pixel side, a string
 * by id. Both scan linearly and return an empty span or view when nothing matches.
 */
#include "res/EmbeddedResources.h"

#include <array>

#include "res/ResourceIds.h"

namespace corvantis {
namespace resources {
// Defined by the sources that EmbedFile.cmake generates.
extern const unsigned char icon32[];
extern const std::size_t icon32_size;
extern const unsigned char icon16[];
extern const std::size_t icon16_size;
extern const unsigned char banner[];
extern const std::size_t banner_size;
}  // namespace resources

namespace {

struct PictureEntry {
    int id;
    int size;
    const unsigned char* data;
    // A pointer, because in a constexpr table only the address of a size defined elsewhere is a
    // constant, not its value.
    const std::size_t* length;
};

constexpr std::array kPictures{
    PictureEntry{IDR_MAINFRAME, 32, resources::icon32, &resources::icon32_size},
    PictureEntry{IDR_MAINFRAME, 16, resources::icon16, &resources::icon16_size},
    PictureEntry{IDB_BANNER, 0, resources::banner, &resources::banner_size},
};

struct StringEntry {
    int id;
    std::string_view text;
};

constexpr std::array kStrings{
    StringEntry{IDS_ABOUTBOX, "&About Corvantis..."},
};

}  // namespace

std::span<const unsigned char> GetResourceData(int id, int size) {
    for (const PictureEntry& entry : kPictures) {
        // Both must match: IDR_MAINFRAME is listed twice and size picks the 32 or 16 image; the
        // banner needs size 0.
        if (entry.id == id && entry.size == size) return {entry.data, *entry.length};
    }
    return {};
}

std::string_view GetResourceString(int id) {
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id) return entry.text;
    }
    return {};
}

}  // namespace corvantis
