/*
 * Maps a title-bar button and its state to the rectangle of the skin bitmap that holds its image.
 * Hover picks the row; maximized and soundOn pick the column.
 */
#include "game/TitleBarSkin.h"

namespace {

constexpr int kNormalY = 35;
constexpr int kHoverY = 64;
// Settings is shorter and sits on rows of its own.
constexpr int kSettingsNormalY = 39;
constexpr int kSettingsHoverY = 60;

} // namespace

SkinRegion TitleSkinRegion(TitleBarButton button, bool hover, bool maximized, bool soundOn)
{
    // The images are 26 high, so the rows cover 35 to 60 and 64 to 89 without overlapping.
    const int y = hover ? kHoverY : kNormalY;
    switch (button) {
    case TitleBarButton::Minimize:
        return {0, y, 29, 26};
    case TitleBarButton::MaximizeRestore:
        return {maximized ? 56 : 28, y, 28, 26};
    case TitleBarButton::Close:
        return {84, y, 33, 26};
    case TitleBarButton::Settings:
        return {120, hover ? kSettingsHoverY : kSettingsNormalY, 44, 19};
    case TitleBarButton::Sound:
        return {soundOn ? 196 : 167, y, 28, 26};
    case TitleBarButton::Hide:
        return {225, y, 28, 26};
    case TitleBarButton::None:
        break;
    }
    return {};
}
