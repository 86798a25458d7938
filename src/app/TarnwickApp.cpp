#include "app/TarnwickApp.h"

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <objbase.h>

#include "app/StartupCheck.h"
#include "base/Language.h"
#include "login/LoginBackgroundDlg.h"
#include "resource.h"
#include "update/UpdateDlg.h"

CTarnwickApp theApp;

CTarnwickApp::CTarnwickApp() = default;

CTarnwickApp::~CTarnwickApp() = default;

BOOL CTarnwickApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = 8;
    controls.dwICC = 0xFF;
    ::InitCommonControlsEx(&controls);

    AfxOleInit();
    CWinApp::InitInstance();

    ::CoInitialize(nullptr);

    Gdiplus::GdiplusStartupInput gdiplusInput; // version 1, no callback, own thread
    Gdiplus::GdiplusStartup(&m_ulGdiplusToken, &gdiplusInput, nullptr);

    SetRegistryKey(theLanguage.GetText(TextId::GameClient));

    {
        CLoginBackgroundDlg loginWindow;
        loginWindow.SetIcon(::LoadIconW(m_hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME)));
        loginWindow.m_bGoToLogin = FALSE;

        CheckForUpdate(loginWindow);

        // A quit request posted by the check ends this run as soon as it starts.
        loginWindow.DoModal();

        // Until the login window carries its child dialog, the update dialog
        // runs on its own when an update is due (and no quit is pending).
        MSG pending;
        if (!loginWindow.m_bGoToLogin && !::PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
            CUpdateDlg update(nullptr, *this);
            update.DoModal();
        }
    }
    return FALSE;
}

int CTarnwickApp::ExitInstance()
{
    Gdiplus::GdiplusShutdown(m_ulGdiplusToken);
    ::CoUninitialize();
    return CWinApp::ExitInstance();
}
