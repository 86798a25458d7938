#include "app/TarnwickApp.h"

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <objbase.h>

#include "app/LoginWindow.h"
#include "app/StartupCheck.h"
#include "app/TestHooks.h"
#include "base/Language.h"
#include "base/LoginResult.h"
#include "base/Relaunch.h"
#include "controls/BrowserFeatures.h"
#include "controls/PrivatePlayer.h"
#include "framework/ControlClassSource.h"
#include "game/GameWindow.h"

CTarnwickApp theApp;

CTarnwickApp::CTarnwickApp() = default;

CTarnwickApp::~CTarnwickApp() = default;

BOOL CTarnwickApp::InitInstance()
{
    // The common controls' library registers its window classes as it
    // loads, holding the loader lock; under Wine a worker's first window
    // call can meanwhile wait for that lock while holding the window
    // system's own, and neither thread goes on. Loaded before any worker
    // exists, it takes a few milliseconds and nothing waits.
    StartCommonControls();
    // The shortcut, the manifest download and the digest run on workers
    // while the other libraries start and the login window is built.
    CStartupCheck check(GetCommandLineItems());
    check.Begin();
    StartLibraries();
    // Before the first browser too. A copy that installs itself shows none,
    // and its file name is not the client's: it names nothing there.
    if (!check.InstallsItself())
        SetBrowserDocumentMode();
    SetRegistryKey(theLanguage.GetText(TextId::GameClient));
    RunCrashTestHook();

    // The login window takes the check's outcome when it is created and
    // carries the login or the update dialog; the login hands back the game
    // address and the user data. Once the start is decided, a window
    // thread that stops answering is a hang.
    const LoginResult login = RunLoginWindow(check, [this] {
        m_watchdog.Start();
        ArmWindowHoldTestHook();
    });
    // An empty address ends the program.
    if (!login.gameAddress.empty())
        RunGameWindow(login);
    m_watchdog.Stop();
    return FALSE;
}

void CTarnwickApp::StartCommonControls()
{
    // The first generation of common controls, all eight classes: list and
    // tree views, bars, tabs, up-down, progress, hot key and animation.
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                     ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS | ICC_HOTKEY_CLASS | ICC_ANIMATE_CLASS;
    ::InitCommonControlsEx(&controls);
}

void CTarnwickApp::StartLibraries()
{
    AfxOleInit();
    CWinApp::InitInstance();

    ::CoInitialize(nullptr);
    // Every player comes from a Flash.ocx beside the executable when there is one.
    AfxSetControlClassSource(PrivateControlClass);
    // Before the login or update dialog creates the first browser.
    HardenBrowserFeatures();

    Gdiplus::GdiplusStartupInput gdiplusInput; // version 1, no callback, own thread
    Gdiplus::GdiplusStartup(&m_ulGdiplusToken, &gdiplusInput, nullptr);
}

int CTarnwickApp::ExitInstance()
{
    Gdiplus::GdiplusShutdown(m_ulGdiplusToken);
    ::CoUninitialize();
    return CWinApp::ExitInstance();
}
