// Something drawn over the translucent window's picture, in list order, at
// every render. The client registers none; the interface is here so that the
// window's render loop has something to call.
#pragma once
#include <windows.h>
#include <gdiplus.h>

class CTranslucentWidget {
public:
    virtual ~CTranslucentWidget() = default;

    // Only widgets that say so are drawn.
    virtual bool IsDrawn() const = 0;
    // Draws on the render surface, in the window's coordinates.
    virtual void Draw(Gdiplus::Graphics& graphics) = 0;
};
