// The game window: the movie fills a normally maximized window with the
// title bar of CTitleBarFrame. Adds the player version check, the F9 hot key
// that hides and shows the window from anywhere, the Settings and tray menu
// commands, what the title bar and the movie ask of it, and the
// exit confirmation worded by the movie. The movie's requests are handled by
// a CFlashBridge that the window hosts and that calls back into it.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "base/LoginResult.h"
#include "controls/ShockwaveFlash.h"
#include "game/FlashBridge.h"
#include "game/GameWindowLimits.h"
#include "game/TitleBarFrame.h"

class CGameWindow : public CTitleBarFrame, private CFlashBridgeHost {
public:
    static constexpr int HOTKEY_ID_HIDE = 1001;

    // Built from the login's result: the movie to load, and the user data
    // the login's support movie delivered.
    explicit CGameWindow(const LoginResult& login);
    ~CGameWindow() override;

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

    bool IsHidden() const noexcept { return m_bHidden; }
    const std::wstring& GetVersionText() const noexcept { return m_strVersionText; }

    // The tray icon's menu: Refresh, Hide/Unhide, Clear Cache, a separator,
    // Flash Settings, Close. The caller owns it.
    HMENU CreateTrayMenu() const;

    // Sends the movie the user data report ("GetUserData").
    void SendUserData();

    // Starts the next instance with a relaunch verb (Refresh here,
    // ExitGameToLogin through the bridge); RelaunchSelf unless replaced.
    RelaunchFn m_relaunch;
    // Opens the player's download page (web addresses only); the shell's
    // "OPEN" unless replaced.
    std::function<void(const std::wstring& address)> m_openDownloadPage;

protected:
    const CEventSinkMap* GetEventSinkMap() const override;
    // Binds control 1000 to m_flash.
    virtual void DoDataExchange();
    // The cleaner, run modally (Clear Cache).
    virtual void RunCleaner();
    // The monitor the window is on (the nearest one), with its work area.
    virtual MonitorArea GetMonitorArea() const;

    std::wstring m_strGameUrl;
    bool m_bHidden = false;
    CShockwaveFlash m_flash;

private:
    void CheckPlayerVersion();
    void ToggleHide();
    void OnRefresh();
    void OnCommand(UINT id);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    // Gives the restored window at least the smallest tracking size and
    // centres it in the work area.
    void CentreRestoredWindow();
    void OnSize(int width, int height);
    void OpenTrayMenu();
    // A sound call into the movie; a movie without it is left alone.
    void CallSoundFunction(const wchar_t* name);

    // The title bar's requests.
    void SetMovieSound(bool on) override;
    void OnHideButton() override;
    // The movie's, through the bridge.
    void SetTitleText(const std::wstring& title) override;
    void SetVersionText(const std::wstring& version) override;
    void SetClockSeconds(std::int32_t seconds) override;
    void SetSoundButton(bool on) override;

    void OnFlashCall(const std::wstring& request);
    void OnFSCommand(const std::wstring& command, const std::wstring& arguments);

    const std::wstring m_strUserData;
    CFlashBridge m_bridge;
};

// Runs the game window modally for the login's result; returns when it ends
// (its modal result). The start-up sequence calls it after the login when
// the login produced an address.
INT_PTR RunGameWindow(const LoginResult& login);
