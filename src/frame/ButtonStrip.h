// The six picture buttons that the login and update dialogs carry over the
// background's strip: four web links, minimise and close. Each is a static
// control of the dialog's template turned into a picture, with a normal and
// a hover image; a 200 ms timer of the dialog refreshes the images, and the
// dialog's left-button presses are tested against the six rectangles.
#pragma once
#include <windows.h>

#include <array>
#include <functional>
#include <string>

#include "base/Handle.h"
#include "framework/Wnd.h"
#include "base/Manifest.h"
#include "frame/StripRules.h"

class CButtonStrip {
public:
    // The hover timer's identifier and period, set by the hosting dialog.
    static constexpr UINT_PTR kHoverTimer = 1;
    static constexpr UINT kHoverPeriodMs = 200;

    // The manifest's links for slots 0 to 3, in slot order: official site
    // ("offweb"), recharge ("chaweb"), forum ("bbsweb"), customer service
    // ("cusweb").
    using Links = std::array<std::wstring, kStripLinkCount>;

    // The strip's four links taken from the manifest.
    static Links LinksOf(const Manifest& manifest);

    explicit CButtonStrip(Links links);
    ~CButtonStrip();

    CButtonStrip(const CButtonStrip&) = delete;
    CButtonStrip& operator=(const CButtonStrip&) = delete;

    // Turns the dialog's six controls (slot order) into the picture buttons
    // on their layout rectangles; the link buttons are shown only when the
    // client shows link buttons.
    void Setup(CWnd& dialog, const std::array<UINT, kStripSlotCount>& controlIds);

    bool IsOverButton(POINT clientPoint) const;
    // Every slot shows its hover image when the cursor is on it, else its
    // normal image; set on every tick, hidden buttons included.
    void OnHoverTick();
    // The actions of every slot whose rectangle holds the point.
    void OnClick(POINT clientPoint);

    // The handlers both hosting dialogs map: WM_LBUTTONDOWN, WM_TIMER (any
    // identifier), WM_DESTROY (stops the hover timer). Each returns after the
    // strip's part; the dialog then runs the default handling.
    void OnLButtonDown(POINT clientPoint) { OnClick(clientPoint); }
    void OnTimer() { OnHoverTick(); }
    void OnDestroy();
    // Part of the hosting dialog's PreTranslateMessage: the hand cursor over
    // a button, for WM_MOUSEMOVE, from the cursor's current position.
    void ApplyHandCursor(const MSG& msg) const;

    // Opens a web link; by default the shell. Tests record instead.
    std::function<void(const std::wstring&)> m_openLink;

    HBITMAP NormalBitmap(int slot) const { return static_cast<HBITMAP>(m_slots[slot].normal.Get()); }
    HBITMAP HoverBitmap(int slot) const { return static_cast<HBITMAP>(m_slots[slot].hover.Get()); }
    const StripRects& Rects() const { return m_rects; }

private:
    struct Slot {
        HWND control = nullptr;
        CGdiObject normal;
        CGdiObject hover;
    };

    POINT CursorInDialog() const;
    void OpenLink(int slot) const;
    void ConfirmQuit() const;

    CWnd* m_pDialog = nullptr;
    Links m_links;
    std::array<Slot, kStripSlotCount> m_slots;
    StripRects m_rects = {};
};
