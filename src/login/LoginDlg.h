// The dialog in which the player logs in, lying on the login background:
// the publisher's login page in an embedded browser, the six-button strip,
// and a hidden player whose support movie hands over the user data.
//
// The page speaks to the client by navigating to "app:" addresses, which
// are always cancelled: "loadgame" takes the game address into the login's
// result and ends the login, "reloadme" starts the client again and quits.
// They act only when the control's own top-level browser navigates while it
// shows a page of the login page's host (AppNavigation.h): a frame, or a
// site the player reached inside the control, cannot end the login.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "base/LoginResult.h"
#include "base/Manifest.h"
#include "controls/RelaunchNotice.h"
#include "controls/ShockwaveFlash.h"
#include "frame/StripPageDialog.h"
#include "login/AppNavigation.h"

class CLoginDlg : public CStripPageDialog {
public:
    // Template 148 with the manifest's links; `parent` is the login
    // background window.
    CLoginDlg(const Manifest& manifest, CWnd* parent);
    ~CLoginDlg() override;

    BOOL OnInitDialog() override;
    // Enter and Escape never close the login, nor the background with it.
    void OnOK() override {}
    void OnCancel() override {}

    // The game address ("loadgame") and the user data so far; the address
    // stays empty until the page asks for the game.
    const LoginResult& Result() const noexcept { return m_result; }

    // Starts a new instance of the client with a relaunch verb; by default
    // RelaunchSelf. Tests record instead.
    RelaunchFn m_relaunch;

protected:
    const CEventSinkMap* GetEventSinkMap() const override;

private:
    void DoDataExchange();
    void LoadSupportMovie();

    void OnBeforeNavigate2(IDispatch* browser, VARIANT* url, VARIANT* flags, VARIANT* frame,
                           VARIANT* postData, VARIANT* headers, VARIANT_BOOL* cancel);
    // The top-level browser's page as loaded, which the app: rule reads.
    void OnNavigateComplete2(IDispatch* browser, VARIANT* url);
    void OnFSCommand(const std::wstring& command, const std::wstring& args);

    const std::wstring m_strLoginPage;
    const LoginOrigins m_loginOrigins;
    // The address of the page the top-level browser shows; empty until one
    // has loaded.
    std::wstring m_strTopPage;
    LoginResult m_result;
    CShockwaveFlash m_flash;
};
