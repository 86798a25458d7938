/*
 * Replaces a dialog's system caption with a drawn one and keeps a tray icon, a clock and a sound
 * state with it. OnNcCalcSize reserves the space and computes m_layout, the button rectangles in
 * window coordinates that painting, hit tests, tooltips and presses share. Minimize, maximize and
 * close presses become WM_SYSCOMMAND messages handled in OnSysCommand, while sound and hide go out
 * through SetMovieSound and OnHideButton. OnInitDialog acquires the timer, tray icon and drawing
 * objects, and OnDestroy gives them back.
 */
#include "game/TitleBarFrame.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>

#include "base/ClientIdentity.h"
#include "base/Language.h"
#include "framework/WinApp.h"
#include "game/GameMessages.h"
#include "game/TitleBarSkin.h"
#include "game/TitleClock.h"
#include "resource.h"

namespace {

constexpr COLORREF kInnerFrameColour = RGB(125, 104, 41);
constexpr UINT kToolTipDelayMs = 1000;
constexpr UINT kBalloonTimeoutMs = 30000;

std::int32_t LocalSecondsOfDay()
{
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    return SecondsOfDay(now.wHour, now.wMinute, now.wSecond);
}

std::int32_t LocalDayNumber()
{
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    return DayNumber(now.wYear, now.wMonth, now.wDay);
}

// Copies at most capacity - 1 characters and terminates.
template <size_t N>
void CopyText(wchar_t (&target)[N], const std::wstring& text)
{
    // Longer text is cut: with N = 64 a 70-character title keeps its first 63 characters, leaving
    // room for the terminator.
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::wmemcpy(target, text.c_str(), n);
    target[n] = L'\0';
}

RECT ToRect(const TitleRect& r)
{
    return RECT{r.left, r.top, r.right, r.bottom};
}

struct ToolOfButton {
    UINT tool;
    TitleBarButton button;
};

// The order in which the tools' rectangles are set.
constexpr ToolOfButton kToolOrder[] = {
    {CTitleBarFrame::kToolMinimize, TitleBarButton::Minimize},
    {CTitleBarFrame::kToolMaximize, TitleBarButton::MaximizeRestore},
    {CTitleBarFrame::kToolClose, TitleBarButton::Close},
    {CTitleBarFrame::kToolSettings, TitleBarButton::Settings},
    {CTitleBarFrame::kToolSound, TitleBarButton::Sound},
    {CTitleBarFrame::kToolHide, TitleBarButton::Hide},
};

// The tooltip control knows a tool by hwnd and uId together, so adding it and later changing its
// rectangle or text must use the same pair.
TOOLINFOW ToolInfo(HWND owner, UINT tool)
{
    TOOLINFOW info = {};
    info.cbSize = sizeof(info);
    info.hwnd = owner;
    info.uId = tool;
    return info;
}

} // namespace

CTitleBarFrame::CTitleBarFrame(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent),
      m_hIcon(::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_nClockSeconds(LocalSecondsOfDay()),
      m_nClockDay(LocalDayNumber())
{
}

// Members are destroyed after this body, so the skin bitmap is out of the DC by then; GDI does not
// delete a bitmap that is still selected.
CTitleBarFrame::~CTitleBarFrame()
{
    // Normally gone at WM_DESTROY already.
    if (m_skinDC) {
        ::SelectObject(m_skinDC, m_skinDCOld);
        ::DeleteDC(m_skinDC);
    }
}

BOOL CTitleBarFrame::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The framework binds a dialog only at WM_INITDIALOG, after WM_CREATE,
    // so the system menu style goes here: without it the system would draw
    // its own caption buttons.
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetStyle() & ~WS_SYSMENU);

    SendMessageW(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    // Explorer broadcasts this message when it creates its taskbar. A result of 0 means failure,
    // and WindowProc excludes it because WM_NULL would match.
    m_uTaskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    AddTrayIcon(true);

    m_skinBitmap.Reset(::LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDB_TITLE_SKIN), IMAGE_BITMAP, 0,
                                    0, LR_CREATEDIBSECTION));
    // This DC keeps the skin selected while the window lives, so drawing a button is a single
    // copy. m_skinDCOld holds what must be selected back before the DC is deleted.
    if (HDC windowDC = ::GetDC(m_hWnd)) {
        m_skinDC = ::CreateCompatibleDC(windowDC);
        ::ReleaseDC(m_hWnd, windowDC);
    }
    if (m_skinDC && m_skinBitmap)
        m_skinDCOld = ::SelectObject(m_skinDC, m_skinBitmap.Get());

    SetTimer(TIMER_ID_CLOCK, kClockPeriodMs);

    // WM_GETFONT answers null when the dialog uses the system font; m_boldFont then stays empty
    // and PaintTitleBar writes with the DC's own font.
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(WM_GETFONT))) {
        LOGFONTW logFont = {};
        if (::GetObjectW(font, sizeof(logFont), &logFont) == sizeof(logFont)) {
            logFont.lfWeight = FW_BOLD;
            m_boldFont.Reset(::CreateFontIndirectW(&logFont));
        }
    }

    // The frame of creation time was the system's: recalculate it as ours,
    // which also creates the tooltips and places the buttons.
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

// OnInitDialog asks for the balloon, a recreated taskbar does not. m_nid is kept because
// NIM_DELETE must name the same hWnd and uID.
void CTitleBarFrame::AddTrayIcon(bool withBalloon)
{
    m_nid.cbSize = sizeof(m_nid);
    m_nid.hWnd = m_hWnd;
    m_nid.uID = kTrayIconId;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = WM_TRAY_NOTIFY;
    m_nid.hIcon = m_hIcon;
    // The tip went through a 20-character buffer: at most 19 characters.
    const std::wstring tip = theLanguage.GetText(TextId::GameClient).substr(0, 19);
    CopyText(m_nid.szTip, tip);
    // Without a notification area this fails; the window works without.
    m_bTrayIconAdded = NotifyIcon(NIM_ADD, m_nid) != FALSE;
    if (!withBalloon) {
        // A taskbar that kept the icon refuses to add it again; it stays ours
        // to remove.
        if (!m_bTrayIconAdded)
            m_bTrayIconAdded = NotifyIcon(NIM_MODIFY, m_nid) != FALSE;
        return;
    }

    // A copy keeps the balloon's flags and texts out of m_nid. NIM_MODIFY changes only what uFlags
    // names, so the icon and its tip stay.
    NOTIFYICONDATAW balloon = m_nid;
    balloon.uFlags = NIF_INFO;
    balloon.uTimeout = kBalloonTimeoutMs;
    balloon.dwInfoFlags = NIIF_INFO;
    CopyText(balloon.szInfo, theLanguage.GetText(TextId::NotificationHint));
    CopyText(balloon.szInfoTitle, theLanguage.GetText(TextId::BubbleHint));
    NotifyIcon(NIM_MODIFY, balloon);
}

LRESULT CTitleBarFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Not passed on, since the default would draw the system's caption and frame over ours.
    case WM_NCPAINT:
        PaintTitleBar();
        return 0;
    case WM_NCCALCSIZE:
        return OnNcCalcSize(wParam, lParam);
    case WM_NCHITTEST:
        return OnNcHitTest(wParam, lParam);
    case WM_NCMOUSEMOVE:
        return OnNcMouseMove(wParam, lParam);
    case WM_NCLBUTTONDOWN:
        return OnNcLButtonDown(wParam, lParam);
    case WM_NCACTIVATE:
        // The system never draws this caption.
        PaintTitleBar();
        // TRUE lets the change of activation go ahead; FALSE would stop the window from being
        // deactivated.
        return TRUE;
    // Kept from the default handling, which would maximize or restore the window on a double click
    // in the caption.
    case WM_NCLBUTTONDBLCLK:
    case 0xAE: // the themed caption and frame requests
    case 0xAF:
        return 1;
    case WM_TIMER:
        return OnTimer(wParam, lParam);
    case WM_SYSCOMMAND:
        return OnSysCommand(wParam, lParam);
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return TRUE;
    case WM_ACTIVATE: {
        const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
        PaintTitleBar();
        return result;
    }
    // OnDestroy passes the message to the base class itself, so it must not also reach the call at
    // the end.
    case WM_DESTROY:
        OnDestroy();
        return 0;
    default:
        // A restarted Explorer knows no icon of before.
        if (m_uTaskbarCreated != 0 && message == m_uTaskbarCreated) {
            AddTrayIcon(false);
            return 0;
        }
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// The tools are added without TTF_SUBCLASS, so the tooltip control sees the mouse only through
// this relay. An override has to call this method or the tips stop showing.
BOOL CTitleBarFrame::PreTranslateMessage(MSG* msg)
{
    if (m_toolTip && ::IsWindow(m_toolTip))
        ::SendMessageW(m_toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CTitleBarFrame::OnNcCalcSize(WPARAM wParam, LPARAM lParam)
{
    // With wParam FALSE, lParam points to a plain RECT rather than NCCALCSIZE_PARAMS; returning at
    // once leaves it unchanged.
    if (!wParam)
        return 0;
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
    RECT& proposed = params->rgrc[0];
    const int width = proposed.right - proposed.left;
    // The default calculation below takes the standard caption and frame
    // of this window's style off the rectangle; widen it first by the
    // difference to our 28-pixel title bar and 3-pixel edges. The standard
    // frame is measured rather than summed from system metrics, whose
    // composition differs between systems.
    RECT standard = {0, 0, 0, 0};
    ::AdjustWindowRectEx(&standard, GetStyle(), FALSE, GetExStyle());
    // standard.top and standard.left are negative, as they reach outward from an empty rectangle.
    // If the measured frame is -31 at the top and 8 at the bottom, top moves by 28 - 31 = -3 and
    // the default takes off 31, leaving 28; bottom moves by -3 + 8 = 5 and the default takes off
    // 8, leaving 3.
    proposed.top += TitleBarLayout::kTitleHeight + standard.top;
    proposed.bottom += -TitleBarLayout::kFrameWidth + standard.bottom;
    proposed.left += TitleBarLayout::kFrameWidth + standard.left;
    proposed.right += -TitleBarLayout::kFrameWidth + standard.right;

    // Uses the proposed width, saved before the edges were moved. During a resize the window still
    // has its old size here, so GetWindowRect would give an outdated layout.
    m_layout = TitleBarLayout::ForWidth(width);
    if (!m_toolTip)
        CreateToolTip();
    UpdateToolRects();
    return CDialog::WindowProc(WM_NCCALCSIZE, wParam, lParam);
}

void CTitleBarFrame::CreateToolTip()
{
    m_toolTip =
        ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, AfxGetInstanceHandle(), nullptr);
    if (!m_toolTip)
        return;
    const std::pair<UINT, TextId> tools[] = {
        {kToolSettings, TextId::Settings}, {kToolSound, TextId::Sound},       {kToolHide, TextId::HideWindow},
        {kToolMinimize, TextId::Minimize}, {kToolMaximize, TextId::Maximize}, {kToolClose, TextId::Close},
    };
    for (const auto& [tool, text] : tools) {
        // lpszText is a non-const pointer, so it needs a writable string that lives until
        // SendMessageW returns.
        std::wstring caption = theLanguage.GetText(text);
        TOOLINFOW info = ToolInfo(m_hWnd, tool);
        // A placeholder: OnNcCalcSize calls UpdateToolRects right after creation, which sets the
        // real places.
        info.rect = RECT{0, 0, 2, 2};
        info.lpszText = caption.data();
        ::SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    ::SendMessageW(m_toolTip, TTM_SETDELAYTIME, TTDT_INITIAL, kToolTipDelayMs);
    ::SendMessageW(m_toolTip, TTM_ACTIVATE, TRUE, 0);
}

void CTitleBarFrame::UpdateToolRects()
{
    if (!m_toolTip)
        return;
    // Our frame puts the client area this far inside the window: the title
    // bar lies above it, so the tools' y values are negative.
    constexpr int dx = TitleBarLayout::kFrameWidth;
    constexpr int dy = TitleBarLayout::kTitleHeight;
    for (const ToolOfButton& entry : kToolOrder) {
        TOOLINFOW info = ToolInfo(m_hWnd, entry.tool);
        // Tools are placed in client coordinates: a button at (100, 5) in the window is at (97,
        // -23) there.
        info.rect = ToRect(m_layout.RectOf(entry.button));
        ::OffsetRect(&info.rect, -dx, -dy);
        ::SendMessageW(m_toolTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
    }
    std::wstring text = theLanguage.GetText(IsMaximized() ? TextId::RestoreDown : TextId::Maximize);
    TOOLINFOW info = ToolInfo(m_hWnd, kToolMaximize);
    info.lpszText = text.data();
    ::SendMessageW(m_toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void CTitleBarFrame::HideToolTip()
{
    if (m_toolTip)
        ::SendMessageW(m_toolTip, TTM_POP, 0, 0);
}

POINT CTitleBarFrame::ToWindowPoint(LPARAM lParam) const
{
    RECT window = {};
    GetWindowRect(&window);
    // The halves are signed, as coordinates are negative on a monitor left of or above the primary
    // one: 0xFFF6 means -10, and without the cast to short it would read 65526.
    const POINT screen = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    return POINT{screen.x - window.left, screen.y - window.top};
}

// Settings, Sound and Hide take the default's answer; OnNcLButtonDown and OnNcMouseMove find them
// by position, not by hit code.
LRESULT CTitleBarFrame::OnNcHitTest(WPARAM wParam, LPARAM lParam)
{
    const POINT p = ToWindowPoint(lParam);
    if (m_layout.minimize.Contains(p.x, p.y))
        return HTMINBUTTON;
    if (m_layout.maximize.Contains(p.x, p.y))
        return HTMAXBUTTON;
    // The system-menu code rather than HTCLOSE: the press is ours to handle.
    if (m_layout.close.Contains(p.x, p.y))
        return HTSYSMENU;
    return CDialog::WindowProc(WM_NCHITTEST, wParam, lParam);
}

std::wstring CTitleBarFrame::GetTitleBarText() const
{
    return BuildTitleBarText(GetWindowTextW(), theIdentity.GetPublisher(), m_nClockSeconds);
}

// The rectangle gives only the position; the size comes from the skin region, copied unscaled.
// Hover, maximized and sound state choose the region, and width 0 means there is no picture.
void CTitleBarFrame::DrawButton(HDC dc, TitleBarButton button, bool hover)
{
    const TitleRect& rect = m_layout.RectOf(button);
    const SkinRegion region = TitleSkinRegion(button, hover, IsMaximized(), m_bSoundOn);
    if (!m_skinDC || region.width == 0)
        return;
    ::BitBlt(dc, rect.left, rect.top, region.width, region.height, m_skinDC, region.x, region.y, SRCCOPY);
}

// Paints the whole bar at any time, since the timer, activation and OnPaint call it besides
// WM_NCPAINT. The window DC has its origin at the window's corner, like m_layout. The strip comes
// first and the buttons last because later parts are drawn over earlier ones.
void CTitleBarFrame::PaintTitleBar()
{
    if (!m_hWnd)
        return;
    HDC dc = ::GetWindowDC(m_hWnd);
    if (!dc)
        return;
    RECT window = {};
    GetWindowRect(&window);
    const int w = window.right - window.left;
    const int h = window.bottom - window.top;

    if (m_skinDC) {
        ::SetStretchBltMode(dc, COLORONCOLOR);
        ::StretchBlt(dc, 0, 0, w, TitleBarLayout::kTitleHeight, m_skinDC, kTitleSkinStrip.x,
                     kTitleSkinStrip.y, kTitleSkinStrip.width, kTitleSkinStrip.height, SRCCOPY);
    }
    CGdiObject black(::CreateSolidBrush(RGB(0, 0, 0)));
    CGdiObject inner(::CreateSolidBrush(kInnerFrameColour));
    RECT outerRect = {0, 0, w, h};
    ::FrameRect(dc, &outerRect, static_cast<HBRUSH>(black.Get()));
    RECT innerRect = {1, 1, w - 1, h - 1};
    ::FrameRect(dc, &innerRect, static_cast<HBRUSH>(inner.Get()));

    ::DrawIconEx(dc, m_layout.icon.left, m_layout.icon.top, m_hIcon, TitleBarLayout::kIconSize,
                 TitleBarLayout::kIconSize, 0, nullptr, DI_NORMAL);

    const std::wstring title = GetTitleBarText();
    const COLORREF oldColour = ::SetTextColor(dc, RGB(255, 255, 255));
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = m_boldFont ? ::SelectObject(dc, m_boldFont.Get()) : nullptr;
    ::TextOutW(dc, TitleBarLayout::kTextX, TitleBarLayout::kTextY, title.c_str(),
               static_cast<int>(title.size()));
    if (oldFont)
        ::SelectObject(dc, oldFont);
    ::SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldColour);

    // The mouse, in client coordinates moved down by the title bar.
    POINT mouse = {};
    ::GetCursorPos(&mouse);
    ::ScreenToClient(m_hWnd, &mouse);
    mouse.y += TitleBarLayout::kTitleHeight;
    constexpr TitleBarButton kOrder[] = {
        TitleBarButton::Minimize, TitleBarButton::MaximizeRestore,
        TitleBarButton::Close,    TitleBarButton::Settings,
        TitleBarButton::Hide,     TitleBarButton::Sound,
    };
    for (TitleBarButton button : kOrder) {
        const TitleRect& rect = m_layout.RectOf(button);
        // DrawButton does not look at the rectangle's size, so an empty one is skipped here or the
        // picture would land at its corner.
        if ((button == TitleBarButton::MaximizeRestore || button == TitleBarButton::Sound) && rect.IsEmpty())
            continue;
        DrawButton(dc, button, rect.Contains(mouse.x, mouse.y));
    }
    ::ReleaseDC(m_hWnd, dc);
}

LRESULT CTitleBarFrame::OnNcMouseMove(WPARAM wParam, LPARAM lParam)
{
    const POINT p = ToWindowPoint(lParam);
    const int hover = static_cast<int>(m_layout.HitTest(p.x, p.y));
    // Redraws only when the pointer has changed button or left them, where 0 stands for none. The
    // buttons go back to normal first, then the one under the pointer is lit.
    if (hover != m_nHoverButton) {
        if (HDC dc = ::GetWindowDC(m_hWnd)) {
            constexpr TitleBarButton kNormalOrder[] = {
                TitleBarButton::Close,    TitleBarButton::MaximizeRestore,
                TitleBarButton::Minimize, TitleBarButton::Sound,
                TitleBarButton::Hide,     TitleBarButton::Settings,
            };
            for (TitleBarButton button : kNormalOrder) {
                if (button == TitleBarButton::Sound && m_layout.sound.IsEmpty())
                    continue;
                DrawButton(dc, button, false);
            }
            if (hover != 0)
                DrawButton(dc, static_cast<TitleBarButton>(hover), true);
            ::ReleaseDC(m_hWnd, dc);
        }
        m_nHoverButton = hover;
    }
    return CDialog::WindowProc(WM_NCMOUSEMOVE, wParam, lParam);
}

HMENU CTitleBarFrame::CreateSettingsMenu() const
{
    HMENU menu = ::CreatePopupMenu();
    if (!menu)
        return nullptr;
    ::AppendMenuW(menu, MF_STRING, ID_GAME_REFRESH, theLanguage.GetText(TextId::Refresh).c_str());
    ::AppendMenuW(menu, MF_STRING, ID_GAME_CLEAR_CACHE, theLanguage.GetText(TextId::ClearCache).c_str());
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, ID_GAME_FLASH_SETTINGS,
                  theLanguage.GetText(TextId::FlashSettings).c_str());
    // Shows the movie's version; choosing it does nothing.
    if (!m_strVersionText.empty())
        ::AppendMenuW(menu, MF_STRING, 0, m_strVersionText.c_str());
    return menu;
}

void CTitleBarFrame::OpenSettingsMenu()
{
    // Built anew at each opening, so the version line is current. TrackPopupMenu returns once the
    // menu has closed and the choice arrives as WM_COMMAND, so the menu can be destroyed right
    // after.
    HMENU menu = CreateSettingsMenu();
    if (!menu)
        return;
    // Just below the title bar, at the Settings button.
    POINT at = {m_layout.settings.left, 0};
    ::ClientToScreen(m_hWnd, &at);
    ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

LRESULT CTitleBarFrame::OnNcLButtonDown(WPARAM wParam, LPARAM lParam)
{
    const POINT p = ToWindowPoint(lParam);
    // The system's own handling of a press on its minimize, maximize or
    // close button tracks the mouse and, on release, sends the button's
    // command a second time (a maximize is undone at once): those three
    // presses are complete here.
    bool systemButton = true;
    if (m_layout.minimize.Contains(p.x, p.y)) {
        HideToolTip();
        // Sent as a command rather than acted on here, so that OnSysCommand can mute the movie
        // first.
        SendMessageW(WM_SYSCOMMAND, SC_MINIMIZE);
    } else if (m_layout.settings.Contains(p.x, p.y)) {
        systemButton = false;
        HideToolTip();
        OpenSettingsMenu();
    } else if (m_layout.maximize.Contains(p.x, p.y)) {
        HideToolTip();
        SendMessageW(WM_SYSCOMMAND, IsMaximized() ? SC_RESTORE : SC_MAXIMIZE);
    } else if (m_layout.close.Contains(p.x, p.y)) {
        HideToolTip();
        SendMessageW(WM_SYSCOMMAND, SC_CLOSE);
    } else {
        systemButton = false;
        if (m_layout.sound.Contains(p.x, p.y)) {
            // Switched before the movie is told; the Invalidate below leads through OnPaint to the
            // matching picture.
            m_bSoundOn = !m_bSoundOn;
            SetMovieSound(m_bSoundOn);
        } else if (m_layout.hide.Contains(p.x, p.y)) {
            OnHideButton();
        }
    }
    // The commands above are sent, not posted, so after SC_CLOSE the window may already be
    // destroyed.
    if (!m_hWnd)
        return 0;
    Invalidate(TRUE);
    return systemButton ? 0 : CDialog::WindowProc(WM_NCLBUTTONDOWN, wParam, lParam);
}

LRESULT CTitleBarFrame::OnSysCommand(WPARAM wParam, LPARAM lParam)
{
    // The system uses the low four bits itself: 0xF122 has to count as SC_RESTORE (0xF120).
    switch (wParam & 0xFFF0) {
    case SC_MINIMIZE:
        // m_bMutedByClient records that minimizing, not the user, turned the sound off, and
        // SC_RESTORE then turns it on again. With sound already off the flag is not set here, so
        // restoring does not start it.
        if (m_bSoundOn) {
            m_bSoundOn = false;
            m_bMutedByClient = true;
            SetMovieSound(false);
        }
        break;
    case SC_RESTORE:
        if (m_bMutedByClient) {
            m_bSoundOn = true;
            m_bMutedByClient = false;
            SetMovieSound(true);
        }
        break;
    default:
        break;
    }
    return CDialog::WindowProc(WM_SYSCOMMAND, wParam, lParam);
}

LRESULT CTitleBarFrame::OnTimer(WPARAM wParam, LPARAM lParam)
{
    if (wParam == TIMER_ID_CLOCK) {
        SYSTEMTIME now = {};
        ::GetLocalTime(&now);
        // One reading for both, so a tick at midnight cannot see the new time
        // of day with the old date.
        const std::int32_t day = DayNumber(now.wYear, now.wMonth, now.wDay);
        // The day difference is 0 between ticks of the same date. Seconds of the day alone fall
        // from 86399 to 0 at midnight, so the date is passed along.
        m_nClockSeconds = AdvanceClock(m_nClockSeconds, SecondsOfDay(now.wHour, now.wMinute, now.wSecond),
                                       day - m_nClockDay);
        m_nClockDay = day;
        PaintTitleBar();
    }
    return CDialog::WindowProc(WM_TIMER, wParam, lParam);
}

void CTitleBarFrame::OnPaint()
{
    // Needed although PaintTitleBar uses its own DC: BeginPaint validates the client area, and
    // without it WM_PAINT would keep coming.
    PAINTSTRUCT paint = {};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (::IsIconic(m_hWnd)) {
        SendMessageW(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc));
        RECT client = {};
        GetClientRect(&client);
        // The + 1 rounds an odd remainder up: for an icon 32 wide, a client of 37 gives (37 - 32 +
        // 1) / 2 = 3 and one of 36 gives 2.
        const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
        ::DrawIcon(dc, x, y, m_hIcon);
    } else {
        PaintTitleBar();
    }
    ::EndPaint(m_hWnd, &paint);
}

void CTitleBarFrame::OnDestroy()
{
    CDialog::WindowProc(WM_DESTROY, 0, 0);
    if (m_bTrayIconAdded) {
        NotifyIcon(NIM_DELETE, m_nid);
        m_bTrayIconAdded = false;
    }
    KillTimer(TIMER_ID_CLOCK);
    // The DC goes before the bitmap, which GDI would not delete while selected. The null tells the
    // destructor and PaintTitleBar that the skin is gone.
    if (m_skinDC) {
        ::SelectObject(m_skinDC, m_skinDCOld);
        ::DeleteDC(m_skinDC);
        m_skinDC = nullptr;
    }
    m_skinBitmap.Reset();
    m_boldFont.Reset();
    // The tooltip, owned by this window, goes with it.
    m_toolTip = nullptr;
}
