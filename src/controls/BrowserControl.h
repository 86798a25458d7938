// The embedded WebBrowser control of a dialog (bound to the control that the
// dialog template places under the WebBrowser's class identifier).
#pragma once
#include <windows.h>
#include <string>

#include "framework/OleControlWnd.h"

class CBrowserControl : public COleControlWnd {
public:
    // {8856F961-340A-11D0-A96B-00C04FD705A2}, as the dialog templates name it.
    static const CLSID& ClassId();
    // Its event interface, DWebBrowserEvents2.
    static const IID& EventsId();

    // The control's Navigate method (dispatch identifier 0x68) with the
    // address and the four optional arguments (flags, target frame, post
    // data, headers) as null references. Throws the dispatch error.
    void Navigate(const std::wstring& url);

    // Whether `browser`, as an event names it, is this control's own
    // top-level browser object rather than a frame's: the same COM object,
    // compared through IUnknown. False while unbound.
    bool IsTopLevel(IDispatch* browser) const noexcept;
};
