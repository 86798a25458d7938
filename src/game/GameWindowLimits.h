// The size limits of the game window on the monitor it is on: maximized it
// is at most 1500 x 900, centred in the monitor's work area (the part the
// taskbar leaves), and it is never tracked smaller than 1004 x 630 unless
// the work area is smaller still. Mirrors the platform's MINMAXINFO so that
// the window can copy the fields over and back.
#pragma once

struct WindowLimits {
    struct Size {
        int x = 0;
        int y = 0;
        bool operator==(const Size&) const = default;
    };
    Size maxSize;
    Size maxPosition;
    Size minTrackSize;
    Size maxTrackSize;

    bool operator==(const WindowLimits&) const = default;
};

// A rectangle in screen coordinates, right and bottom exclusive.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const ScreenRect&) const = default;
};

// The monitor a window is on: all of it, and its work area.
struct MonitorArea {
    ScreenRect monitor;
    ScreenRect work;
};

inline constexpr int kGameMaxWidth = 1500;
inline constexpr int kGameMaxHeight = 900;
inline constexpr int kGameMinWidth = 1004;
inline constexpr int kGameMinHeight = 630;

// Limits the system's proposal for a window on `area`. The maximized
// position is relative to the monitor's top left corner, as the system
// reads it. A work-area side larger than the game's maximum gets the
// maximum, centred in the work area (integer division); a side that fits is
// filled, the sizing frame left outside as far as the system's proposal
// puts it (its maximized position's overhang). A work area exactly 1500
// wide is not limited. The smallest tracking size is 1004 x 630, or the
// work area's side where that is smaller.
void ApplyGameWindowLimits(WindowLimits& limits, const MonitorArea& area);

// Where a restored window of width x height goes: centred in the work area,
// its top left corner kept inside it when the window is larger, so that its
// title bar stays on the screen.
WindowLimits::Size CentreInWorkArea(int width, int height, const ScreenRect& work);
