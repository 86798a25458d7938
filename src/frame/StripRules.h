// The button strip's rules that need no window: which buttons a point hits.
// No Windows header: also built natively.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Position.h"

// The strip's six slots, in their fixed order.
enum StripSlot : int {
    kSlotOfficial = 0,
    kSlotRecharge = 1,
    kSlotForum = 2,
    kSlotService = 3,
    kSlotMinimize = 4,
    kSlotClose = 5,
};
inline constexpr int kStripSlotCount = 6;
// Slots 0 to 3 open links.
inline constexpr int kStripLinkCount = 4;

using StripRects = std::array<LayoutRect, kStripSlotCount>;

// left <= x < right and top <= y < bottom.
bool RectContains(const LayoutRect& rect, std::int32_t x, std::int32_t y);

// Every slot whose rectangle holds the point, in slot order. Rectangles may
// overlap: a point in two of them hits both.
std::vector<int> SlotsAt(const StripRects& rects, std::int32_t x, std::int32_t y);
