#include "game/GameWindow.h"

#include <windows.h>

#include <algorithm>

#include "base/Addresses.h"
#include "base/Language.h"
#include "base/Relaunch.h"
#include "base/ShellOpen.h"
#include "base/RelaunchCommandLine.h"
#include "base/SystemProbe.h"
#include "cleaner/CacheCleanerDlg.h"
#include "controls/EventIds.h"
#include "controls/MovieCalls.h"
#include "controls/MovieRequest.h"
#include "controls/PlayerPrompt.h"
#include "controls/RelaunchNotice.h"
#include "framework/DispatchException.h"
#include "framework/ErrorReport.h"
#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "game/GameMessages.h"
#include "game/GameWindowLimits.h"
#include "game/PlayerVersion.h"
#include "game/UserDataReport.h"
#include "resource.h"

CGameWindow::CGameWindow(const LoginResult& login)
    : CTitleBarFrame(IDD_GAME_WINDOW),
      m_relaunch(RelaunchSelf),
      m_openDownloadPage(ShellOpen),
      m_strGameUrl(login.gameAddress),
      m_strUserData(login.userData),
      m_bridge(*this, m_flash)
{
    m_bridge.m_relaunch = [this](const std::wstring& verb) { return !m_relaunch || m_relaunch(verb); };
    m_bridge.m_sendUserData = [this] { SendUserData(); };
}

CGameWindow::~CGameWindow() = default;

const CEventSinkMap* CGameWindow::GetEventSinkMap() const
{
    static const CEventSinkMap map = {
        SinkEntry(IDC_SHOCKWAVEFLASH, FlashEvent::FSCommand, &CGameWindow::OnFSCommand),
        SinkEntry(IDC_SHOCKWAVEFLASH, FlashEvent::FlashCall, &CGameWindow::OnFlashCall),
    };
    return &map;
}

void CGameWindow::DoDataExchange()
{
    m_flash.SubclassDlgItem(IDC_SHOCKWAVEFLASH, this);
}

BOOL CGameWindow::OnInitDialog()
{
    CTitleBarFrame::OnInitDialog();
    DoDataExchange();

    // Without a player the load fails; the window still comes up, and the
    // version check below asks for one instead of leaving an empty frame.
    try {
        m_flash.LoadMovie(0, m_strGameUrl);
    } catch (const CDispatchException&) {
        AfxReportCurrentException();
    }
    // The movie sets the title ("SetTitleText").
    SetWindowTextW(L"");
    CheckPlayerVersion();

    // If another program holds F9, the hot key simply does not work.
    ::RegisterHotKey(m_hWnd, HOTKEY_ID_HIDE, 0, VK_F9);

    CentreRestoredWindow();
    ShowWindow(SW_SHOWMAXIMIZED);

    try {
        m_flash.SetBackgroundColor(0);
        m_flash.SetBGColor(L"000000");
        m_flash.SetVariable(L"$AllowScriptAccess", L"*");
    } catch (const CDispatchException&) {
        AfxReportCurrentException();
    }

    ::SetFocus(m_flash.GetSafeHwnd());
    // The focus is set: the dialog manager must not move it.
    return FALSE;
}

void CGameWindow::CheckPlayerVersion()
{
    if (PlayerNeedsUpdate(GetPlayerVersion(m_flash)))
        OfferPlayerDownload(m_openDownloadPage);
}

void CGameWindow::SendUserData()
{
    // Probed afresh for every request.
    const std::wstring report = BuildUserDataReport(m_strUserData, ProbeSystem());
    InvokeMovie(m_flash, BuildMovieRequest(L"GetUserData", report));
}

void CGameWindow::OnFlashCall(const std::wstring& request)
{
    m_bridge.OnFlashCall(request);
}

void CGameWindow::OnFSCommand(const std::wstring& command, const std::wstring& arguments)
{
    m_bridge.OnFSCommand(command, arguments);
}

void CGameWindow::CallSoundFunction(const wchar_t* name)
{
    try {
        CallMovieFunction(m_flash, name);
    } catch (const CDispatchException&) {
        // A movie without the function: nothing happens.
    }
}

void CGameWindow::SetMovieSound(bool on)
{
    CallSoundFunction(on ? L"SetSoundOn" : L"SetSoundOff");
}

void CGameWindow::OnHideButton()
{
    ToggleHide();
}

void CGameWindow::SetTitleText(const std::wstring& title)
{
    SetWindowTextW(title);
    // The title bar is drawn by the window itself: repaint it now.
    SendMessageW(WM_NCPAINT, 0, 0);
}

void CGameWindow::SetVersionText(const std::wstring& version)
{
    m_strVersionText = theLanguage.GetText(TextId::GameVersion) + version;
}

void CGameWindow::SetClockSeconds(std::int32_t seconds)
{
    m_nClockSeconds = seconds;
}

void CGameWindow::SetSoundButton(bool on)
{
    m_bSoundOn = on;
    SendMessageW(WM_NCPAINT, 0, 0);
}

void CGameWindow::ToggleHide()
{
    m_bHidden = !m_bHidden;
    if (m_bHidden) {
        ShowWindow(SW_HIDE);
        // The button keeps showing "on": the sound comes back with the window.
        if (m_bSoundOn) {
            m_bMutedByClient = true;
            SetMovieSound(false);
        }
    } else {
        // SW_SHOW keeps a minimized window minimized.
        ShowWindow(SW_SHOW);
        if (m_bMutedByClient) {
            m_bMutedByClient = false;
            SetMovieSound(true);
        }
        ::SetForegroundWindow(m_hWnd);
    }
}

void CGameWindow::OnRefresh()
{
    if (!ConfirmExit(*this, m_flash))
        return;
    if (!RelaunchOrTell(m_relaunch, RelaunchVerb::Refresh))
        return;
    SendMessageW(WM_CLOSE);
}

void CGameWindow::RunCleaner()
{
    CCacheCleanerDlg cleaner;
    cleaner.DoModal();
}

void CGameWindow::OnCommand(UINT id)
{
    switch (id) {
    case ID_GAME_REFRESH:
        OnRefresh();
        break;
    case ID_GAME_HIDE_UNHIDE:
        ToggleHide();
        break;
    case ID_GAME_CLEAR_CACHE:
        RunCleaner();
        break;
    case ID_GAME_FLASH_SETTINGS:
        try {
            CallMovieFunction(m_flash, L"PopSetPanel");
        } catch (const CDispatchException&) {
            // A movie without a settings panel: nothing happens.
        }
        break;
    case ID_GAME_EXIT:
        ::PostQuitMessage(0);
        break;
    default:
        break;
    }
}

namespace {

bool RunsUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

} // namespace

HMENU CGameWindow::CreateTrayMenu() const
{
    HMENU menu = ::CreatePopupMenu();
    if (!menu)
        return nullptr;
    ::AppendMenuW(menu, MF_STRING, ID_GAME_REFRESH, theLanguage.GetText(TextId::Refresh).c_str());
    ::AppendMenuW(menu, MF_STRING, ID_GAME_HIDE_UNHIDE, theLanguage.GetText(TextId::HideUnhide).c_str());
    ::AppendMenuW(menu, MF_STRING, ID_GAME_CLEAR_CACHE, theLanguage.GetText(TextId::ClearCache).c_str());
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, ID_GAME_FLASH_SETTINGS,
                  theLanguage.GetText(TextId::FlashSettings).c_str());
    ::AppendMenuW(menu, MF_STRING, ID_GAME_EXIT, theLanguage.GetText(TextId::CloseMenu).c_str());
    return menu;
}

void CGameWindow::OpenTrayMenu()
{
    HMENU menu = CreateTrayMenu();
    if (!menu)
        return;
    POINT at = {};
    ::GetCursorPos(&at);
    // A tray menu closes on a click elsewhere only when its owner is the
    // foreground window, and the posted WM_NULL lets the next click open it
    // again (the documented pattern for notification icon menus). Under Wine
    // the X focus follows later and its arrival closes the menu just opened.
    if (!RunsUnderWine())
        ::SetForegroundWindow(m_hWnd);
    ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
}

void CGameWindow::CentreRestoredWindow()
{
    const MonitorArea area = GetMonitorArea();
    WindowLimits limits;
    ApplyGameWindowLimits(limits, area);
    RECT window = {};
    GetWindowRect(&window);
    // The window was made before it could answer for its limits: it comes
    // back from maximized at this size, so it must fit the work area now
    // (its template, scaled for the display, may even exceed it).
    int width = std::max<int>(window.right - window.left, limits.minTrackSize.x);
    int height = std::max<int>(window.bottom - window.top, limits.minTrackSize.y);
    if (area.work.Width() > 0)
        width = std::min(width, area.work.Width());
    if (area.work.Height() > 0)
        height = std::min(height, area.work.Height());
    const WindowLimits::Size at = CentreInWorkArea(width, height, area.work);
    ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CGameWindow::OnGetMinMaxInfo(MINMAXINFO* info)
{
    WindowLimits limits;
    limits.maxSize = {info->ptMaxSize.x, info->ptMaxSize.y};
    limits.maxPosition = {info->ptMaxPosition.x, info->ptMaxPosition.y};
    limits.minTrackSize = {info->ptMinTrackSize.x, info->ptMinTrackSize.y};
    limits.maxTrackSize = {info->ptMaxTrackSize.x, info->ptMaxTrackSize.y};
    ApplyGameWindowLimits(limits, GetMonitorArea());
    info->ptMaxSize = {limits.maxSize.x, limits.maxSize.y};
    info->ptMaxPosition = {limits.maxPosition.x, limits.maxPosition.y};
    info->ptMinTrackSize = {limits.minTrackSize.x, limits.minTrackSize.y};
    info->ptMaxTrackSize = {limits.maxTrackSize.x, limits.maxTrackSize.y};
}

MonitorArea CGameWindow::GetMonitorArea() const
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info)) {
        // No monitor to ask: the primary screen, all of it.
        info.rcMonitor = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        info.rcWork = info.rcMonitor;
    }
    const auto rect = [](const RECT& r) { return ScreenRect{r.left, r.top, r.right, r.bottom}; };
    return {rect(info.rcMonitor), rect(info.rcWork)};
}

void CGameWindow::OnSize(int width, int height)
{
    if (HWND player = m_flash.GetSafeHwnd()) {
        ::SetWindowPos(player, HWND_TOP, 0, 0, width, height, SWP_SHOWWINDOW);
    }
}

BOOL CGameWindow::PreTranslateMessage(MSG* msg)
{
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP;
    if (key && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        // The movie gets these keys; the dialog never closes on them.
        if (HWND player = m_flash.GetSafeHwnd())
            ::SendMessageW(player, msg->message, msg->wParam, 0);
        return TRUE;
    }
    if (key && msg->wParam == VK_F5)
        OnRefresh();
    else if (msg->message == WM_RBUTTONDOWN)
        return TRUE; // no context menu of the player
    if (!m_hWnd)
        return TRUE;
    return CTitleBarFrame::PreTranslateMessage(msg);
}

LRESULT CGameWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE) {
            if (ConfirmExit(*this, m_flash))
                SendMessageW(WM_CLOSE);
            return 1;
        }
        break;
    case WM_TRAY_NOTIFY:
        if (lParam == WM_RBUTTONDOWN)
            OpenTrayMenu();
        else if (lParam == WM_LBUTTONDOWN)
            ToggleHide();
        break;
    // No double-click maximize from the title bar. 0xAE and 0xAF are the
    // system's undocumented theme messages that redraw the caption and frame
    // (WM_NCUAHDRAWCAPTION, WM_NCUAHDRAWFRAME): answered here so that the
    // system never paints its own caption over the one this window draws.
    case WM_NCLBUTTONDBLCLK:
    case 0xAE:
    case 0xAF:
        return 1;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        break;
    case WM_HOTKEY:
        if (wParam == HOTKEY_ID_HIDE)
            ToggleHide();
        break;
    case WM_SIZE: {
        const LRESULT result = CTitleBarFrame::WindowProc(message, wParam, lParam);
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return result;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == 0 && lParam == 0 && LOWORD(wParam) >= ID_GAME_REFRESH) {
            OnCommand(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_DESTROY: {
        const LRESULT result = CTitleBarFrame::WindowProc(message, wParam, lParam);
        ::UnregisterHotKey(m_hWnd, HOTKEY_ID_HIDE);
        return result;
    }
    default:
        break;
    }
    return CTitleBarFrame::WindowProc(message, wParam, lParam);
}

INT_PTR RunGameWindow(const LoginResult& login)
{
    CGameWindow dialog(login);
    CWinApp* app = AfxGetApp();
    CWnd* previousMain = app ? app->m_pMainWnd : nullptr;
    if (app)
        app->m_pMainWnd = &dialog;
    const INT_PTR result = dialog.DoModal();
    if (app)
        app->m_pMainWnd = previousMain;
    return result;
}
