#include "app/TarnwickApp.h"

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <objbase.h>

#include <memory>

#include "app/StartupCheck.h"
#include "base/Language.h"
#include "game/ZTClientDlg.h"
#include "login/LoginBackgroundDlg.h"
#include "login/LoginDlg.h"
#include "resource.h"
#include "update/UpdateDlg.h"

CTarnwickApp theApp;

namespace {

// The background's child, chosen when its window is created: the login, or
// the update dialog when an update is due.
CLoginBackgroundDlg::ChildFactory MakeChildFactory(CSharedValues& values)
{
    return [&values](CLoginBackgroundDlg& parent) -> std::unique_ptr<CDialog> {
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
        CLoginBackgroundDlg loginWindow(MakeChildFactory(*this));
        loginWindow.SetIcon(::LoadIconW(m_hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME)));
        loginWindow.m_bGoToLogin = FALSE;

        CheckForUpdate(loginWindow);

        // A quit request posted by the check ends this run as soon as it starts.
        loginWindow.DoModal();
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
