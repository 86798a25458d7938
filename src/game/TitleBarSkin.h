// The regions of the title-bar skin (bitmap 134, 260 x 120) that the game
// window copies: the background strip and each button's normal and hover
// image. tools/make_title_skin.py draws the bitmap to match.
#pragma once
#include "game/TitleBarLayout.h"

struct SkinRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const SkinRegion&) const = default;
};

// Stretched over the whole title bar.
inline constexpr SkinRegion kTitleSkinStrip = {8, 0, 3, 27};

// The image of `button`: the hover image under the mouse; Maximize shows
// the Restore image while the window is maximized, Sound its "on" image
// while the sound is on. Empty for None.
SkinRegion TitleSkinRegion(TitleBarButton button, bool hover, bool maximized, bool soundOn);
