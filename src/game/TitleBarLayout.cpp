/*
 * Computes the title bar's rectangles from the window width alone and finds the button at a point.
 * ForWidth places each button from the left edge of its right-hand neighbour, so moving one shifts
 * those to its left; HitTest reads the results through RectOf.
 */
#include "game/TitleBarLayout.h"

TitleBarLayout TitleBarLayout::ForWidth(int width)
{
    TitleBarLayout layout;
    layout.icon = {10, 6, 27, 20};
    layout.close = {width - 34, 0, width - 1, 26};
    // At width 800 close starts at 766, so maximize starts at 738, minimize at 710, hide at 682
    // and sound at 654; settings runs from 595 to 639.
    layout.maximize = {layout.close.left - 28, 0, layout.close.left, 25};
    layout.minimize = {layout.maximize.left - 28, 0, layout.maximize.left, 25};
    layout.hide = {layout.minimize.left - 28, 0, layout.minimize.left, 25};
    layout.sound = {layout.hide.left - 28, 0, layout.hide.left, 25};
    layout.settings = {layout.sound.left - 59, 4, layout.sound.left - 15, 23};
    return layout;
}

TitleBarButton TitleBarLayout::HitTest(int x, int y) const
{
    constexpr TitleBarButton kOrder[] = {
        TitleBarButton::Minimize, TitleBarButton::MaximizeRestore,
        TitleBarButton::Close,    TitleBarButton::Settings,
        TitleBarButton::Hide,     TitleBarButton::Sound,
    };
    for (TitleBarButton button : kOrder) {
        if (RectOf(button).Contains(x, y))
            return button;
    }
    return TitleBarButton::None;
}

const TitleRect& TitleBarLayout::RectOf(TitleBarButton button) const
{
    // Static because a reference to it is returned.
    static const TitleRect kNone;
    switch (button) {
    case TitleBarButton::MaximizeRestore:
        return maximize;
    case TitleBarButton::Minimize:
        return minimize;
    case TitleBarButton::Close:
        return close;
    case TitleBarButton::Settings:
        return settings;
    case TitleBarButton::Sound:
        return sound;
    case TitleBarButton::Hide:
        return hide;
    case TitleBarButton::None:
        break;
    }
    return kNone;
}
