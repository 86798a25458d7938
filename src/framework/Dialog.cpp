#include "framework/Dialog.h"

#include <utility>

#include "framework/ErrorReport.h"
#include "framework/OleControlContainer.h"
#include "framework/WinApp.h"

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), m_nIDTemplate(templateId) {}

CDialog::CDialog(std::vector<WORD> dialogTemplate, CWnd* parent)
    : m_pParentWnd(parent),
      m_template(std::move(dialogTemplate))
{
}

CDialog::~CDialog()
{
    // Only when the object goes before its window: the controls must not
    // call into what is left of it.
    CloseOleControls();
}

COleControlSite* CDialog::GetOleControlSite(UINT id) const noexcept
{
    return m_pCtrlCont ? m_pCtrlCont->FindSite(id) : nullptr;
}

const CEventSinkMap* CDialog::GetEventSinkMap() const
{
    return nullptr;
}

void CDialog::CreateOleControls()
{
    auto container = std::make_unique<COleControlContainer>(m_hWnd);
    if (container->CreateControls(this, GetEventSinkMap()) > 0)
        m_pCtrlCont = std::move(container);
}

void CDialog::CloseOleControls()
{
    if (auto container = std::move(m_pCtrlCont))
        container->CloseAll();
}

const DLGTEMPLATE* CDialog::Template() const
{
    if (!m_template.empty())
        return reinterpret_cast<const DLGTEMPLATE*>(m_template.data());
    const HINSTANCE instance = AfxGetInstanceHandle();
    const HRSRC resource = ::FindResourceW(instance, MAKEINTRESOURCEW(m_nIDTemplate), RT_DIALOG);
    if (!resource)
        return nullptr;
    const HGLOBAL loaded = ::LoadResource(instance, resource);
    return loaded ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr;
}

HWND CDialog::CreateIndirect(HWND owner)
{
    if (m_hWnd)
        return nullptr;
    const DLGTEMPLATE* dialogTemplate = Template();
    if (!dialogTemplate)
        return nullptr;
    COleControlContainer::RegisterPlaceholderClass();
    const HWND hwnd =
        ::CreateDialogIndirectParamW(AfxGetInstanceHandle(), dialogTemplate, owner,
                                     &CDialog::StaticDialogProc, reinterpret_cast<LPARAM>(this));
    // Null also when OnInitDialog destroyed the window.
    return hwnd && hwnd == m_hWnd ? hwnd : nullptr;
}

BOOL CDialog::Create()
{
    return CreateIndirect(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr) != nullptr;
}

HWND CDialog::ModalOwner() const
{
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!parent) {
        const CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd && app->m_pMainWnd != this)
            parent = app->m_pMainWnd->m_hWnd;
    }
    // Only a top-level window can own the dialog and be disabled for it.
    return parent ? ::GetAncestor(parent, GA_ROOT) : nullptr;
}

INT_PTR CDialog::DoModal()
{
    if (m_hWnd || m_bInModal)
        return kModalAborted;

    const HWND owner = ModalOwner();
    const bool disabledOwner = owner && ::IsWindowEnabled(owner);
    if (disabledOwner)
        ::EnableWindow(owner, FALSE);

    m_bInModal = true;
    m_bEndModal = false;
    m_nModalResult = kModalAborted;
    bool quit = false;
    int quitCode = 0;

    if (CreateIndirect(owner)) {
        // Like the system's dialog boxes, a template without WS_VISIBLE is
        // shown the first time the queue is empty: a quit already posted
        // ends the loop before the dialog is ever seen.
        bool shown = false;
        MSG msg;
        while (!m_bEndModal && m_hWnd) {
            if (!shown && !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                shown = true;
                if (!::IsWindowVisible(m_hWnd))
                    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
                continue;
            }
            const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0) {
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
                break;
            }
            if (got == -1)
                break;
            if (!PreTranslateChain(&msg, m_hWnd)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
    }
    m_bInModal = false;

    // The owner first, so that activation returns to it when the dialog goes.
    if (disabledOwner)
        ::EnableWindow(owner, TRUE);
    if (m_hWnd)
        DestroyWindow();

    if (quit) {
        if (CWinApp* app = AfxGetApp())
            app->SetQuitCode(quitCode);
        ::PostQuitMessage(quitCode);
        return kModalAborted;
    }
    return m_bEndModal ? m_nModalResult : kModalAborted;
}

void CDialog::EndDialog(INT_PTR result)
{
    if (m_bInModal) {
        m_nModalResult = result;
        m_bEndModal = true;
        // Wakes the loop when this runs inside GetMessage (a message sent
        // from another thread) rather than from a dispatched message.
        if (m_hWnd)
            ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    } else if (m_hWnd) {
        ::EndDialog(m_hWnd, result);
    }
}

BOOL CDialog::OnInitDialog()
{
    return TRUE;
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == IDOK) {
                OnOK();
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
                return 0;
            }
        }
        break;
    case WM_CLOSE:
        OnCancel();
        return 0;
    default:
        break;
    }
    return DefaultWindowProc(message, wParam, lParam);
}

LRESULT CDialog::DefaultWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    m_bDefaultPending = true;
    const HWND hwnd = m_hWnd;
    const LRESULT result = ::DefDlgProcW(hwnd, message, wParam, lParam);
    m_bDefaultPending = false;
    return result;
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (!m_hWnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    // A control with the focus gets its keys first: a page's window asks the
    // dialog for none, yet a player types into it with Tab, Enter,
    // Backspace and the arrows.
    if (m_pCtrlCont) {
        if (COleControlSite* site = m_pCtrlCont->FindSiteOfWindow(msg->hwnd)) {
            if (site->TranslateAccelerator(msg) == S_OK)
                return TRUE;
        }
    }
    return ::IsDialogMessageW(m_hWnd, msg);
}

INT_PTR CALLBACK CDialog::StaticDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDialog* dlg = nullptr;
    if (message == WM_INITDIALOG) {
        dlg = reinterpret_cast<CDialog*>(lParam);
        if (!dlg || dlg->m_hWnd)
            return FALSE;
        ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dlg));
        dlg->BindHandle(hwnd, Binding::dialog, true);
        try {
            dlg->CreateOleControls();
        } catch (...) {
            // The dialog goes on without the controls that were not made.
            AfxReportCurrentException();
        }
    } else {
        dlg = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    // Messages before WM_INITDIALOG (WM_SETFONT, ...) get the default.
    if (!dlg)
        return FALSE;
    if (dlg->m_bDefaultPending) {
        dlg->m_bDefaultPending = false;
        return FALSE;
    }

    LRESULT result = 0;
    bool failed = false;
    try {
        result = dlg->WindowProc(message, wParam, lParam);
    } catch (...) {
        AfxReportCurrentException();
        failed = true;
        dlg->m_bDefaultPending = false;
    }
    // The tear-down runs whether or not the handler threw.
    if (message == WM_DESTROY) {
        try {
            dlg->CloseOleControls();
        } catch (...) {
            AfxReportCurrentException();
        }
    }
    if (message == WM_NCDESTROY) {
        try {
            dlg->OnNcDestroyed(); // the object may be gone after this
        } catch (...) {
            AfxReportCurrentException();
        }
    }
    // "Not handled": the dialog manager does its default processing.
    if (failed)
        return FALSE;

    // WindowProc has already run the default where it wanted it, so every
    // message counts as handled; these few return their value directly.
    switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
        return static_cast<INT_PTR>(result);
    default:
        ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
}
