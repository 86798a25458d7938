// Geometry of the translucent window: where it is centred, where its child
// dialog goes when it moves or is sized, and which of its pixels can be
// pressed. No Windows header: also built natively.
#pragma once
#include <cstdint>
#include <vector>

#include "base/Position.h"

struct LayoutPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const LayoutPoint&) const = default;
};

// Top-left corner that centres a window of the given outer size on the work
// area; each half is truncated toward zero, so a window larger than the work
// area overhangs it evenly.
LayoutPoint CenteredOnWorkArea(const LayoutRect& workArea, std::int32_t outerWidth, std::int32_t outerHeight);

// The child dialog after its window moved to (x, y): same size.
LayoutRect ChildRectAfterMove(const LayoutRect& child, std::int32_t x, std::int32_t y);
// The child dialog after its window was sized to cx x cy: same position.
LayoutRect ChildRectAfterSize(const LayoutRect& child, std::int32_t cx, std::int32_t cy);

// The opacity of the picture as last handed to the system, one byte per
// pixel, rows top to bottom.
struct AlphaPlane {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> alpha;
};

// True when the pixel at (x, y), in window coordinates, is part of the
// window's shape (alpha above 0). Outside the picture nothing is. Before any
// picture was rendered every point counts as visible.
bool IsVisiblePixel(const AlphaPlane& plane, std::int32_t x, std::int32_t y);
