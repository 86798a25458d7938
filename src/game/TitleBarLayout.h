// Where the game window's own title bar puts its icon and six buttons, for a
// window of a given width, and which button a point falls on. Coordinates
// are window coordinates (origin at the window's top-left corner).
#pragma once

// Left and top inclusive, right and bottom exclusive, like the platform's
// rectangles.
struct TitleRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const TitleRect&) const = default;
};

// The values double as the window's hover codes.
enum class TitleBarButton {
    None = 0,
    MaximizeRestore = 1,
    Minimize = 2,
    Close = 3,
    Settings = 4,
    Sound = 5,
    Hide = 6,
};

struct TitleBarLayout {
    // Height of the title bar and width of the other three frame edges.
    static constexpr int kTitleHeight = 28;
    static constexpr int kFrameWidth = 3;
    // Where the title text starts; the icon is drawn 16 x 16 at icon's
    // top-left corner.
    static constexpr int kTextX = 30;
    static constexpr int kTextY = 7;
    static constexpr int kIconSize = 16;

    TitleRect icon;
    TitleRect close;
    TitleRect maximize;
    TitleRect minimize;
    TitleRect hide;
    TitleRect sound;
    TitleRect settings;

    // The buttons line up from the right edge: Close, Maximize/Restore,
    // Minimize, Hide Window, Sound, then Settings with a gap.
    static TitleBarLayout ForWidth(int width);

    // The button under (x, y), tested Minimize, Maximize/Restore, Close,
    // Settings, Hide Window, Sound; None elsewhere (and everywhere while the
    // rectangles are still empty).
    TitleBarButton HitTest(int x, int y) const;

    const TitleRect& RectOf(TitleBarButton button) const;

    bool operator==(const TitleBarLayout&) const = default;
};
