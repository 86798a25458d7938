// The game window's frame: a 28-pixel title bar of its own, painted from the
// skin bitmap, with the icon, the title and clock, and six buttons that
// light up under the mouse, show tooltips and act when pressed; the tray
// icon with its start-up balloon; and muting the game while minimized.
// What the buttons ask of the movie (its sound, hiding the window) is a
// call the derived game window carries out; the tray icon's clicks and the
// menu commands arrive as messages.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>

#include "base/Handle.h"
#include "framework/Dialog.h"
#include "game/TitleBarLayout.h"

class CTitleBarFrame : public CDialog {
public:
    static constexpr UINT_PTR TIMER_ID_CLOCK = 1;
    static constexpr UINT kClockPeriodMs = 1000;
    static constexpr UINT kTrayIconId = 128;

    // Tool identifiers of the title-bar tooltips.
    enum ToolId : UINT {
        kToolSettings = 1,
        kToolSound = 2,
        kToolHide = 3,
        kToolMinimize = 4,
        kToolMaximize = 5,
        kToolClose = 6,
    };

    explicit CTitleBarFrame(UINT templateId, CWnd* parent = nullptr);
    ~CTitleBarFrame() override;

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

    // What the title bar shows now: the window text and, unless the
    // publisher does without, the clock.
    std::wstring GetTitleBarText() const;
    const TitleBarLayout& GetTitleBarLayout() const noexcept { return m_layout; }
    int GetHoverButton() const noexcept { return m_nHoverButton; }
    HWND GetToolTip() const noexcept { return m_toolTip; }
    bool IsSoundOn() const noexcept { return m_bSoundOn; }
    std::int32_t GetClockSeconds() const noexcept { return m_nClockSeconds; }

    // The Settings menu as it opens now: Refresh, Clear Cache, a separator,
    // Flash Settings, and the version text when the movie has set one. The
    // caller owns the menu.
    HMENU CreateSettingsMenu() const;

protected:
    // The sound button, minimize and restore turn the movie's sound on or
    // off; the game window makes the call.
    virtual void SetMovieSound(bool /*on*/) {}
    // Every change to the tray icon goes through here; the system's
    // Shell_NotifyIconW unless a test looks on.
    virtual BOOL NotifyIcon(DWORD message, NOTIFYICONDATAW& data)
    {
        return ::Shell_NotifyIconW(message, &data);
    }
    // The hide button was pressed.
    virtual void OnHideButton() {}

    // The title bar, drawn on the window's device context.
    void PaintTitleBar();

    CGdiObject m_skinBitmap;
    HDC m_skinDC = nullptr;
    HGDIOBJ m_skinDCOld = nullptr;
    CGdiObject m_boldFont;
    // The icon's and the buttons' rectangles, in window coordinates.
    TitleBarLayout m_layout;
    HWND m_toolTip = nullptr;
    int m_nHoverButton = 0;
    NOTIFYICONDATAW m_nid = {};
    bool m_bTrayIconAdded = false;
    HICON m_hIcon = nullptr;
    // The message Explorer broadcasts when it has made the taskbar anew;
    // 0 when it could not be registered.
    UINT m_uTaskbarCreated = 0;
    bool m_bSoundOn = true;
    bool m_bMutedByClient = false;
    std::int32_t m_nClockSeconds = 0;
    // The local date (DayNumber) of the clock's last tick.
    std::int32_t m_nClockDay = 0;
    std::wstring m_strVersionText;

private:
    LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void OnDestroy();

    // Adds the tray icon; the balloon only on the first add, not when the
    // taskbar comes back (Explorer restarted) and the icon with it.
    void AddTrayIcon(bool withBalloon);
    void CreateToolTip();
    void UpdateToolRects();
    void HideToolTip();
    void OpenSettingsMenu();
    // A point of a non-client mouse message (screen) in window coordinates.
    POINT ToWindowPoint(LPARAM lParam) const;
    bool IsMaximized() const { return ::IsZoomed(m_hWnd) != FALSE; }
    // Copies one button's image from the skin.
    void DrawButton(HDC dc, TitleBarButton button, bool hover);
};
