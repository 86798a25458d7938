// What a translucent widget calls when it has changed and the window must
// draw itself again.
#pragma once

class CTranslucentWidget;

class IRenderListener {
public:
    virtual ~IRenderListener() = default;
    // The widget is not looked at: the whole window is drawn again.
    virtual void RequestRender(CTranslucentWidget* widget) = 0;
};
