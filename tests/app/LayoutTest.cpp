// Making room for texts wider than their template boxes.

#include <vector>

#include <gtest/gtest.h>

#include "app/DialogLayout.h"

namespace corvantis::test {
namespace {

// One named case: the items before GrowToFit and the rectangles expected after it.
struct GrowRow {
    const char* name;
    std::vector<LayoutItem> items;
    std::vector<wxRect> expected;
};

// Prints only the name, so a failing case is reported by its name and not as a dump of its items.
void PrintTo(const GrowRow& row, std::ostream* out) {
    *out << row.name;
}

class GrowToFitTest : public testing::TestWithParam<GrowRow> {};

TEST_P(GrowToFitTest, GrowsUpToNeighbours) {
    std::vector<LayoutItem> items = GetParam().items;
    // The cases are measured against a 400 by 300 client area with 2 pixels kept clear. For
    // example, an item at x 10 stops at width 88 before a neighbour at x 100, since 10 + 88 + 2 =
    // 100. An item at x 300 stops at width 98, ending at 398.
    GrowToFit(items, wxSize(400, 300), 2);
    ASSERT_EQ(items.size(), GetParam().expected.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        const wxRect& got = items[index].rect;
        const wxRect& want = GetParam().expected[index];
        EXPECT_EQ(got, want) << "item " << index << ": " << got.x << "," << got.y << " " << got.width << "x"
                             << got.height;
    }
}

// A wanted size of 0 by 0 asks for no growth.
const wxSize kAny(0, 0);

// In HeightensOnlyIntoTheGapAbove, centring 30 pixels on the row at y 54 would give y 49, but the
// item above ends at 50, so the row starts at 52 and keeps its height of 30. The last argument
// names each generated test after its row.
INSTANTIATE_TEST_SUITE_P(
    Layout, GrowToFitTest,
    testing::Values(
        GrowRow{"FitsAlready", {{wxRect(10, 10, 50, 20), wxSize(40, 20)}}, {wxRect(10, 10, 50, 20)}},
        GrowRow{"WidensIntoFreeSpace", {{wxRect(10, 10, 50, 20), wxSize(80, 20)}}, {wxRect(10, 10, 80, 20)}},
        GrowRow{"StopsBeforeRightNeighbour",
                {{wxRect(10, 10, 50, 20), wxSize(200, 20)}, {wxRect(100, 5, 50, 30), kAny}},
                {wxRect(10, 10, 88, 20), wxRect(100, 5, 50, 30)}},
        GrowRow{"NeighbourOnAnotherRowDoesNotLimit",
                {{wxRect(10, 10, 50, 20), wxSize(200, 20)}, {wxRect(100, 40, 50, 20), kAny}},
                {wxRect(10, 10, 200, 20), wxRect(100, 40, 50, 20)}},
        GrowRow{"StaysInsideItsGroupBox",
                {{wxRect(5, 5, 200, 100), kAny, true}, {wxRect(10, 30, 50, 20), wxSize(300, 20)}},
                {wxRect(5, 5, 200, 100), wxRect(10, 30, 193, 20)}},
        GrowRow{"StopsAtClientEdge", {{wxRect(300, 10, 50, 20), wxSize(200, 20)}}, {wxRect(300, 10, 98, 20)}},
        GrowRow{"HeightensAroundItsMiddle", {{wxRect(10, 50, 50, 20), wxSize(0, 30)}}, {wxRect(10, 45, 50, 30)}},
        GrowRow{"HeightensOnlyIntoTheGapAbove",
                {{wxRect(10, 40, 50, 10), kAny}, {wxRect(10, 54, 50, 20), wxSize(0, 30)}},
                {wxRect(10, 40, 50, 10), wxRect(10, 52, 50, 30)}},
        GrowRow{"NeverShrinks", {{wxRect(10, 10, 50, 20), wxSize(10, 5)}}, {wxRect(10, 10, 50, 20)}}),
    [](const testing::TestParamInfo<GrowRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace corvantis::test
