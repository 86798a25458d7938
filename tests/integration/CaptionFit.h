// Whether a control shows its caption whole, measured here in the control's
// own font with the prefix's fonts, and whether two controls overlap.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace caption_fit {

enum class Kind { Label, CheckBox, PushButton };

inline int CaptionWidth(HWND control)
{
    wchar_t text[512] = {};
    const int length = ::GetWindowTextW(control, text, 512);
    HDC dc = ::GetDC(control);
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, text, length, &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return size.cx;
}

inline RECT RectIn(HWND control, HWND parent)
{
    RECT r = {};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The caption and what the system draws beside it (the check mark; the
// button's edges) within the control's width.
inline ::testing::AssertionResult ShowsItsCaption(HWND control, Kind kind)
{
    int chrome = 0;
    if (kind == Kind::CheckBox)
        chrome = ::GetSystemMetrics(SM_CXMENUCHECK);
    else if (kind == Kind::PushButton)
        chrome = 2 * ::GetSystemMetrics(SM_CXEDGE);
    RECT r = {};
    ::GetWindowRect(control, &r);
    const int text = CaptionWidth(control);
    if (text > 0 && text + chrome <= r.right - r.left)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "caption " << text << " + " << chrome << " px in a control of " << r.right - r.left << " px";
}

inline ::testing::AssertionResult Apart(HWND first, HWND second)
{
    const HWND parent = ::GetParent(first);
    const RECT a = RectIn(first, parent);
    const RECT b = RectIn(second, parent);
    RECT both = {};
    if (!::IntersectRect(&both, &a, &b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.left << ", " << a.right << ") overlaps (" << b.left << ", " << b.right << ")";
}

inline ::testing::AssertionResult InsideItsWindow(HWND control)
{
    const HWND parent = ::GetParent(control);
    const RECT r = RectIn(control, parent);
    RECT client = {};
    ::GetClientRect(parent, &client);
    if (r.left >= 0 && r.right <= client.right)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << r.left << ", " << r.right << ") outside 0.." << client.right;
}

// A static text that breaks its caption at words: every line within the
// control's width, and all of them within its height.
inline ::testing::AssertionResult ShowsItsWrappedCaption(HWND control)
{
    wchar_t text[512] = {};
    const int length = ::GetWindowTextW(control, text, 512);
    RECT box = {};
    ::GetClientRect(control, &box);
    RECT need = {0, 0, box.right, 0};
    HDC dc = ::GetDC(control);
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    ::DrawTextW(dc, text, length, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    if (length > 0 && need.right <= box.right && need.bottom <= box.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "caption needs " << need.right << " x " << need.bottom
                                         << " px in a control of " << box.right << " x " << box.bottom;
}

} // namespace caption_fit
