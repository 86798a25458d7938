// The common base of the dialogs that lie on the translucent background: a
// borderless dialog whose own background is painted in a key colour that the
// system leaves out, so only its controls show over the picture, and whose
// OK and Cancel also close the background window.
#pragma once
#include <windows.h>

#include "framework/Dialog.h"
#include "base/Handle.h"

class CColorKeyDialog : public CDialog {
public:
    // Pure green: every pixel of exactly this colour is a hole.
    static constexpr COLORREF kColorKey = RGB(0, 255, 0);

    CColorKeyDialog(UINT templateId, CWnd* parent);
    ~CColorKeyDialog() override;

    BOOL OnInitDialog() override;
    // Close the parent (the background window) first, then end the dialog.
    void OnOK() override;
    void OnCancel() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);

    COLORREF m_crColorKey = kColorKey;
    CGdiObject m_brBackground;

private:
    void CloseParent() const;
};
