/*
 * Gives a dialog an invisible background. OnInitDialog creates a brush in the key colour and
 * declares that colour transparent; WindowProc then hands out the brush for the dialog's
 * background, so whatever it paints drops out of the picture. Ending the dialog with OK or Cancel
 * closes the parent window too.
 */
#include <windows.h>

#include "frame/ColorKeyDialog.h"

#include <exception>

namespace {

using SetLayeredWindowAttributesProc = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

// With LWA_COLORKEY alone the alpha argument 0 has no effect: pixels of colour `key` vanish and
// the others stay opaque.
void MakeColorKeyTransparent(HWND window, COLORREF key)
{
    // Looked up at run time; the library reference is given back at once.
    const HMODULE user32 = ::LoadLibraryW(L"User32.DLL");
    if (!user32)
        return;
    if (const auto set = reinterpret_cast<SetLayeredWindowAttributesProc>(
            reinterpret_cast<void*>(::GetProcAddress(user32, "SetLayeredWindowAttributes"))))
        set(window, key, 0, LWA_COLORKEY);
    ::FreeLibrary(user32);
}

} // namespace

CColorKeyDialog::CColorKeyDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

CColorKeyDialog::~CColorKeyDialog() = default;

BOOL CColorKeyDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_brBackground.Reset(::CreateSolidBrush(m_crColorKey));
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetExStyle() | WS_EX_LAYERED);
    // The layered style must already be set, or the attribute call fails.
    MakeColorKeyTransparent(m_hWnd, m_crColorKey);
    return TRUE;
}

// Sent, not posted: the parent has handled WM_CLOSE before OnOK or OnCancel goes on to the base
// class.
void CColorKeyDialog::CloseParent() const
{
    if (const HWND parent = GetParent())
        ::SendMessageW(parent, WM_CLOSE, 0, 0);
}

void CColorKeyDialog::OnOK()
{
    CloseParent();
    CDialog::OnOK();
}

void CColorKeyDialog::OnCancel()
{
    CloseParent();
    CDialog::OnCancel();
}

HBRUSH CColorKeyDialog::OnCtlColor(HDC dc, HWND control, UINT kind)
{
    if (kind == CTLCOLOR_DLG && m_brBackground)
        return static_cast<HBRUSH>(m_brBackground.Get());
    return nullptr; // the caller runs the default
}

LRESULT CColorKeyDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CTLCOLORDLG) {
        if (const HBRUSH brush =
                OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), CTLCOLOR_DLG))
            return reinterpret_cast<LRESULT>(brush);
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
