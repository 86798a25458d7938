// Placing one dialog row so that every caption fits: what stays, what
// widens, what moves, and what happens when the window runs out of room.
#include <gtest/gtest.h>

#include <vector>

#include "base/RowFit.h"

namespace {

// A span is its left edge, its right edge and the width its caption needs, where 0 asks for
// nothing. In the case pulled left, the first span widens to 40..190, the second follows after the
// gap at 194..314, and both move back by 14 to end at 300.
TEST(RowFit, CaptionsFitWithoutOverlapsAndKeepPlacesWhereTheyFit)
{
    struct Case {
        const char* name;
        std::vector<RowSpan> row;
        std::vector<RowSpan> expected;
    };
    // gap 4, room from 10 to 300.
    const Case cases[] = {
        {"everything fits: nothing moves", {{20, 80, 50}, {80, 200, 0}}, {{20, 80, 50}, {80, 200, 0}}},
        {"a label that runs into its value pushes the value after its text",
         {{20, 100, 72}, {80, 160, 0}},
         {{20, 96, 72}, {96, 176, 0}}},
        {"a label's box over its value is cut back when the text fits",
         {{20, 100, 40}, {80, 160, 0}},
         {{20, 80, 40}, {80, 160, 0}}},
        {"a button narrower than its caption widens to the right",
         {{30, 90, 0}, {120, 180, 90}},
         {{30, 90, 0}, {120, 210, 90}}},
        {"a widened first box pushes the second only as far as needed",
         {{20, 120, 130}, {130, 230, 60}},
         {{20, 150, 130}, {154, 254, 60}}},
        {"past the limit the row is pulled left",
         {{40, 120, 150}, {130, 230, 120}},
         {{26, 176, 150}, {180, 300, 120}}},
        {"a wide last caption moves only itself, as far as the limit needs",
         {{20, 60, 0}, {200, 260, 110}},
         {{20, 60, 0}, {190, 300, 110}}},
        {"no room at all: the first stops at the margin, the last ends at the limit",
         {{20, 100, 200}, {110, 200, 150}},
         {{10, 210, 200}, {214, 300, 150}}},
        {"a middle span moves with its neighbours",
         {{10, 50, 60}, {60, 100, 30}, {110, 150, 0}},
         {{10, 70, 60}, {74, 110, 30}, {110, 150, 0}}},
        {"an empty row", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RowSpan> row = c.row;
        // FitRow changes the row in place, hence the copy of the const case. In the last case with
        // three spans, the middle one starts at 74 and would end at 114, but its text needs only
        // 30, so it is cut at 110 and the third stays put.
        FitRow(row, 4, 10, 300);
        // A row of another length must stop the test before the loop indexes the expected spans.
        ASSERT_EQ(row.size(), c.expected.size());
        for (size_t i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(row[i].left, c.expected[i].left);
            EXPECT_EQ(row[i].right, c.expected[i].right);
        }
    }
}

} // namespace
