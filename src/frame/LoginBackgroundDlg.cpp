/*
 * Asks the application's factory for the child dialog, and once the translucent base has set the
 * window up, gives it its icon and title.
 */
#include <windows.h>

#include "frame/LoginBackgroundDlg.h"

#include <utility>

#include "base/ClientIdentity.h"
#include "base/Language.h"
#include "framework/WinApp.h"
#include "resource.h"

CLoginBackgroundDlg::CLoginBackgroundDlg(ChildFactory childFactory)
    : m_childFactory(std::move(childFactory)),
      m_hIcon(::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME)))
{
}

CLoginBackgroundDlg::~CLoginBackgroundDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

std::unique_ptr<CDialog> CLoginBackgroundDlg::CreateChildDialog()
{
    return m_childFactory ? m_childFactory(*this) : nullptr;
}

BOOL CLoginBackgroundDlg::OnInitDialog()
{
    // Tested before the base class blends and renders, so EndUnseen has an effect only when called
    // before this point.
    if (m_bEndUnseen) {
        DestroyWindow();
        return FALSE;
    }
    // The blend, OnInitTranslucent and the first render.
    CTranslucentDialog::OnInitDialog();
    if (m_hIcon)
        SendMessageW(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SetWindowTextW(theIdentity.GetPublisher() + theLanguage.GetText(TextId::GameName));
    return TRUE;
}

BOOL CLoginBackgroundDlg::PreTranslateMessage(MSG* msg)
{
    // TRUE reports the key as handled, so the base class never gets to turn it into OK or Cancel.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CTranslucentDialog::PreTranslateMessage(msg);
}
