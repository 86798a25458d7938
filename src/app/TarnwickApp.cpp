#include "app/TarnwickApp.h"

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <objbase.h>

#include <memory>

#include "app/StartupCheck.h"
#include "base/Language.h"
#include "base/Relaunch.h"
#include "game/GameWindow.h"
#include "frame/LoginBackgroundDlg.h"
#include "login/LoginDlg.h"
#include "resource.h"
#include "update/UpdateDlg.h"

CTarnwickApp theApp;

namespace {

// The background's child, chosen when its window is created: the login, or
// the update dialog when an update is due. The start-up check decides it
// there, once the window exists and before it is shown.
CLoginBackgroundDlg::ChildFactory MakeChildFactory(CSharedValues& values, CStartupCheck& check)
{
    return [&values, &check](CLoginBackgroundDlg& parent) -> std::unique_ptr<CDialog> {
        check.Finish(values, parent);
        if (parent.m_bGoToLogin)
            return std::make_unique<CLoginDlg>(values, &parent);
        return std::make_unique<CUpdateDlg>(&parent, values);
    };
}

} // namespace

CTarnwickApp::CTarnwickApp() = default;

CTarnwickApp::~CTarnwickApp() = default;

BOOL CTarnwickApp::InitInstance()
{
    // The shortcut, the manifest download and the digest run while the
    // libraries start and the login window is built.
    CStartupCheck check(GetCommandLineItems());
    check.Begin();

    // The first generation of common controls, all eight classes: list and
    // tree views, bars, tabs, up-down, progress, hot key and animation.
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                     ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS | ICC_HOTKEY_CLASS | ICC_ANIMATE_CLASS;
    ::InitCommonControlsEx(&controls);

    AfxOleInit();
    CWinApp::InitInstance();

    ::CoInitialize(nullptr);

    Gdiplus::GdiplusStartupInput gdiplusInput; // version 1, no callback, own thread
    Gdiplus::GdiplusStartup(&m_ulGdiplusToken, &gdiplusInput, nullptr);

    SetRegistryKey(theLanguage.GetText(TextId::GameClient));

    {
        CLoginBackgroundDlg loginWindow(MakeChildFactory(*this, check));
        loginWindow.SetIcon(::LoadIconW(m_hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME)));
        loginWindow.m_bGoToLogin = FALSE;

        // A quit request posted by the check ends this run before the
        // window is ever seen.
        loginWindow.DoModal();
        // A window that could not be made still gets the check's outcome
        // (a downloaded copy still installs itself).
        check.Finish(*this, loginWindow);
    }
    // The login has left the game address; an empty one ends the program.
    if (!m_strGameAddress.empty())
        RunGameWindow(m_strGameAddress, *this);
    return FALSE;
}

int CTarnwickApp::ExitInstance()
{
    Gdiplus::GdiplusShutdown(m_ulGdiplusToken);
    ::CoUninitialize();
    return CWinApp::ExitInstance();
}
