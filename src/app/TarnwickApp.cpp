#include "app/TarnwickApp.h"

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <objbase.h>

#include <algorithm>

#include "app/Language.h"
#include "login/LoginBackgroundDlg.h"
#include "resource.h"
#include "update/UpdateCheck.h"

CTarnwickApp theApp;

CTarnwickApp::CTarnwickApp()
    : m_pszExeUrl(MakeLinkBuffer({})),
      m_pszLoginWeb(MakeLinkBuffer({})),
      m_pszOffWeb(MakeLinkBuffer({})),
      m_pszChaWeb(MakeLinkBuffer({})),
      m_pszCusWeb(MakeLinkBuffer({})),
      m_pszBbsWeb(MakeLinkBuffer({})),
      m_pszNoticeWeb(MakeLinkBuffer({}))
{
}

CTarnwickApp::~CTarnwickApp() = default;

CTarnwickApp::LinkBuffer CTarnwickApp::MakeLinkBuffer(const std::wstring& text)
{
    LinkBuffer buffer(new wchar_t[kLinkBufferUnits]());
    const std::size_t length = std::min(text.size(), kLinkBufferUnits - 1);
    std::copy_n(text.begin(), length, buffer.get());
    return buffer;
}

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

    SetRegistryKey(theLanguage.GetText(9));

    {
        CLoginBackgroundDlg loginWindow;
        loginWindow.SetIcon(::LoadIconW(m_hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME)));
        loginWindow.m_bGoToLogin = FALSE;

        CheckForUpdate(loginWindow);

        // A quit request posted by the check ends this run as soon as it starts.
        loginWindow.DoModal();
    }
    return FALSE;
}

int CTarnwickApp::ExitInstance()
{
    Gdiplus::GdiplusShutdown(m_ulGdiplusToken);
    ::CoUninitialize();
    return CWinApp::ExitInstance();
}
