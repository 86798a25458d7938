/*
 * Pure arithmetic on rectangles and the alpha plane, with no state kept between calls.
 */
#include "frame/TranslucentGeometry.h"

#include <cstddef>

// A window 805 wide on a work area 800 wide is shifted by -5 / 2 = -2; rounding down would give
// -3.
LayoutPoint CenteredOnWorkArea(const LayoutRect& workArea, std::int32_t outerWidth, std::int32_t outerHeight)
{
    // C++ division truncates toward zero, as the placement requires.
    return {workArea.left + (workArea.Width() - outerWidth) / 2,
            workArea.top + (workArea.Height() - outerHeight) / 2};
}

LayoutRect ChildRectAfterMove(const LayoutRect& child, std::int32_t x, std::int32_t y)
{
    return {x, y, x + child.Width(), y + child.Height()};
}

LayoutRect ChildRectAfterSize(const LayoutRect& child, std::int32_t cx, std::int32_t cy)
{
    return {child.left, child.top, child.left + cx, child.top + cy};
}

bool IsVisiblePixel(const AlphaPlane& plane, std::int32_t x, std::int32_t y)
{
    if (plane.alpha.empty())
        return true;
    if (x < 0 || y < 0 || x >= plane.width || y >= plane.height)
        return false;
    const std::size_t index =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(plane.width) + static_cast<std::size_t>(x);
    // The size test covers a plane whose byte count is smaller than its width and height promise.
    return index < plane.alpha.size() && plane.alpha[index] != 0;
}
