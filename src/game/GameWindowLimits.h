// The size limits of the game window: maximized it is at most 1500 x 900,
// centred on the screen, and it is never tracked smaller than 1004 x 630.
// Mirrors the platform's MINMAXINFO so that the window can copy the fields
// over and back.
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

inline constexpr int kGameMaxWidth = 1500;
inline constexpr int kGameMaxHeight = 900;
inline constexpr int kGameMinWidth = 1004;
inline constexpr int kGameMinHeight = 630;

// Limits the system's proposal for a primary screen of screenWidth x
// screenHeight pixels: a side larger than the game's maximum gets the
// maximum, centred (integer division); a side that fits keeps what the
// system proposed, so maximizing fills it. A screen exactly 1500 wide is
// not limited.
void ApplyGameWindowLimits(WindowLimits& limits, int screenWidth, int screenHeight);
