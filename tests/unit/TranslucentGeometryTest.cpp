#include <gtest/gtest.h>

#include "frame/TranslucentGeometry.h"

namespace {

TEST(TranslucentGeometry, CentresTheOuterSizeOnTheWorkArea)
{
    struct Case {
        LayoutRect work;
        std::int32_t width, height;
        LayoutPoint expected;
    };
    const Case cases[] = {
        // A captioned 800 x 588 picture: the outer size is larger, so the
        // picture sits left of and above the exact centre.
        {{0, 0, 1920, 1040}, 806, 617, {557, 211}},
        {{0, 0, 1920, 1040}, 800, 588, {560, 226}},
        // Work area not at the origin (task bar on the left or top).
        {{48, 30, 1968, 1110}, 806, 617, {605, 261}},
        // Odd differences truncate.
        {{0, 0, 101, 51}, 10, 10, {45, 20}},
        // Larger than the work area: negative halves truncate toward zero.
        {{0, 0, 800, 600}, 805, 607, {-2, -3}},
        {{100, 100, 900, 700}, 805, 607, {98, 97}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CenteredOnWorkArea(c.work, c.width, c.height), c.expected)
            << c.work.left << "," << c.work.top << " " << c.width << "x" << c.height;
}

TEST(TranslucentGeometry, ChildKeepsItsSizeOnMovesAndItsPlaceOnSizes)
{
    const LayoutRect child{560, 226, 1360, 814};
    EXPECT_EQ(ChildRectAfterMove(child, 10, -20), (LayoutRect{10, -20, 810, 568}));
    EXPECT_EQ(ChildRectAfterMove(child, 560, 226), child);
    EXPECT_EQ(ChildRectAfterSize(child, 400, 300), (LayoutRect{560, 226, 960, 526}));
    EXPECT_EQ(ChildRectAfterSize(child, 0, 0), (LayoutRect{560, 226, 560, 226}));
    // A move followed by a size lands where both say.
    EXPECT_EQ(ChildRectAfterSize(ChildRectAfterMove(child, 5, 6), 800, 588), (LayoutRect{5, 6, 805, 594}));
}

TEST(TranslucentGeometry, OnlyPixelsWithAlphaCanBePressed)
{
    AlphaPlane plane;
    plane.width = 3;
    plane.height = 2;
    plane.alpha = {0,   1, 255, //
                   128, 0, 0};
    struct Case {
        std::int32_t x, y;
        bool visible;
    };
    const Case cases[] = {
        {0, 0, false},
        {1, 0, true},
        {2, 0, true},
        {0, 1, true},
        {1, 1, false},
        {2, 1, false},
        // Outside the picture, including just past the right and bottom edges.
        {3, 0, false},
        {0, 2, false},
        {-1, 0, false},
        {0, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsVisiblePixel(plane, c.x, c.y), c.visible) << c.x << "," << c.y;

    // Nothing rendered yet: the window's own hit testing decides.
    EXPECT_TRUE(IsVisiblePixel(AlphaPlane{}, 5, 5));
}

} // namespace
