/*
 * Runs the cache cleaning dialog. Set-up binds the controls, sets and fits their captions and
 * starts a timer, whose ticks enable the start button according to the edit box. A click swaps the
 * controls for a busy notice, cleans what is ticked on this same thread, then empties the box and
 * brings the controls back. Everything goes through the window procedure, which stops the timer
 * and lets go of the controls when the window is destroyed.
 */
#include "cleaner/CacheCleanerDlg.h"

#include <windows.h>

#include <exception>
#include <initializer_list>
#include <string>

#include "base/Language.h"
#include "cleaner/CacheFolders.h"
#include "cleaner/CleanRules.h"
#include "cleaner/UrlCache.h"
#include "framework/ControlFit.h"
#include "resource.h"

namespace {

constexpr UINT_PTR kConfirmTimer = 1;
// The button can lag behind the typed text by about this long, since the timer and not an edit
// notification drives it.
constexpr UINT kConfirmPeriodMs = 200;
constexpr DWORD kBusyPauseMs = 500;

} // namespace

CCacheCleanerDlg::CCacheCleanerDlg(CWnd* parent) : CDialog(IDD_CACHE_CLEANER, parent) {}

CCacheCleanerDlg::~CCacheCleanerDlg() = default;

void CCacheCleanerDlg::DoDataExchange()
{
    m_chkBrowser.Attach(GetDlgItem(IDC_CHECK_BROWSER));
    m_chkFlash.Attach(GetDlgItem(IDC_CHECK_FLASH));
    m_btnClean.Attach(GetDlgItem(IDC_BUTTON_CLEAN));
    m_editConfirm.Attach(GetDlgItem(IDC_EDIT_CONFIRM));
    m_staticBusy.Attach(GetDlgItem(IDC_STATIC_BUSY));
    m_staticPrompt.Attach(GetDlgItem(IDC_STATIC_PROMPT));
}

void CCacheCleanerDlg::ReleaseControls()
{
    // Undoes DoDataExchange, so the list has to name the same six members.
    for (CWnd* control :
         {&m_chkBrowser, &m_chkFlash, &m_btnClean, &m_editConfirm, &m_staticBusy, &m_staticPrompt})
        control->Detach();
}

BOOL CCacheCleanerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Comes before the first use of a control member, all of which are bound here.
    DoDataExchange();

    SetWindowTextW(theLanguage.GetText(TextId::CacheCleaningTool));
    m_chkBrowser.SetWindowTextW(theLanguage.GetText(TextId::ClearBrowserCache));
    m_btnClean.SetWindowTextW(theLanguage.GetText(TextId::BeginCleanUp));
    m_chkFlash.SetWindowTextW(theLanguage.GetText(TextId::ClearFlashCache));
    m_staticPrompt.SetWindowTextW(theLanguage.GetText(TextId::CleanPrompt));
    // The template's widths are in dialog units; the captions' pixels come
    // from the machine's fonts, so the controls widen where they need to.
    FitControlRow(m_hWnd, {{m_chkBrowser.m_hWnd, ControlContent::CheckBox},
                           {m_chkFlash.m_hWnd, ControlContent::CheckBox}});
    FitControlRow(m_hWnd, {{m_editConfirm.m_hWnd, ControlContent::Value},
                           {m_btnClean.m_hWnd, ControlContent::PushButton}});

    // Only the Flash box is ticked here; the browser box keeps the state the template gives it.
    m_chkFlash.SendMessageW(BM_SETCHECK, BST_CHECKED);
    m_staticBusy.ShowWindow(SW_HIDE);
    // Stays disabled until a timer tick finds the confirmation word in the edit box.
    m_btnClean.EnableWindow(FALSE);

    // A negative height asks for characters 18 units high, not counting internal leading. The font
    // is a member because the busy notice goes on using it after this method returns.
    m_font.Reset(::CreateFontW(-18, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, L"\u9ED1\u4F53"));
    SetTimer(kConfirmTimer, kConfirmPeriodMs);
    return TRUE;
}

void CCacheCleanerDlg::UpdateCleanButton()
{
    m_btnClean.EnableWindow(IsCleanConfirmation(m_editConfirm.GetWindowTextW()));
}

void CCacheCleanerDlg::OnTimer(UINT_PTR)
{
    UpdateCleanButton();
}

void CCacheCleanerDlg::OnCleanClicked()
{
    for (CWnd* control : {&m_btnClean, &m_chkFlash, &m_chkBrowser, &m_editConfirm, &m_staticPrompt})
        control->ShowWindow(SW_HIDE);
    m_staticBusy.ShowWindow(SW_SHOW);
    // The font is set before the text, so that the notice is painted in it straight away.
    m_staticBusy.SendMessageW(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Get()), TRUE);
    // A visible static control paints its new text at once, so the notice
    // shows although the work below blocks this thread.
    m_staticBusy.SetWindowTextW(theLanguage.GetText(TextId::CleaningNotice));

    // The Flash cache first, then the browser cache.
    if (m_chkFlash.SendMessageW(BM_GETCHECK) != 0)
        ClearFlashCache();
    // A hidden check box still answers BM_GETCHECK, so hiding the controls first does not lose the
    // choice.
    if (m_chkBrowser.SendMessageW(BM_GETCHECK) != 0)
        ClearBrowserCache();

    // Emptying the box makes the user type the word again for each clean-up.
    m_editConfirm.SetWindowTextW(L"");
    ::Sleep(kBusyPauseMs);

    m_staticBusy.ShowWindow(SW_HIDE);
    for (CWnd* control : {&m_btnClean, &m_chkFlash, &m_chkBrowser, &m_editConfirm, &m_staticPrompt})
        control->ShowWindow(SW_SHOW);
    // The edit box is empty now, so the button comes back disabled: a click
    // queued while this handler ran must not start a clean-up unconfirmed.
    UpdateCleanButton();
    // The same window and identifier replace the running timer, so repeated clicks do not add
    // timers.
    SetTimer(kConfirmTimer, kConfirmPeriodMs);
}

void CCacheCleanerDlg::ClearFlashCache()
{
    ::ClearFlashCache(GetAppDataFolder());
}

// The leading "::" picks the free function; without it this method would call itself.
void CCacheCleanerDlg::ClearBrowserCache()
{
    ::ClearBrowserCache();
}

LRESULT CCacheCleanerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        OnTimer(wParam);
        break;
    case WM_COMMAND:
        // The notification code is checked too, because a button can send others under the same
        // identifier.
        if (LOWORD(wParam) == IDC_BUTTON_CLEAN && HIWORD(wParam) == BN_CLICKED) {
            OnCleanClicked();
            return 0;
        }
        break;
    case WM_DESTROY:
        // The timer goes before the controls, because a tick reads the edit box and sets the
        // button.
        KillTimer(kConfirmTimer);
        ReleaseControls();
        break;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
