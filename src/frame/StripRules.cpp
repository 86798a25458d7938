/*
 * Tests a point against the strip's rectangles; the right and bottom edges are excluded, so of two
 * buttons sharing an edge one is hit.
 */
#include "frame/StripRules.h"

bool RectContains(const LayoutRect& rect, std::int32_t x, std::int32_t y)
{
    return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

std::vector<int> SlotsAt(const StripRects& rects, std::int32_t x, std::int32_t y)
{
    std::vector<int> slots;
    for (int slot = 0; slot < kStripSlotCount; ++slot) {
        if (RectContains(rects[static_cast<size_t>(slot)], x, y))
            slots.push_back(slot);
    }
    return slots;
}
