// The first window of the client: the translucent background that carries
// the login dialog, or the update dialog when an update is due.
#pragma once
#include <windows.h>

class CLoginBackgroundDlg {
public:
    CLoginBackgroundDlg() = default;
    virtual ~CLoginBackgroundDlg() = default;

    CLoginBackgroundDlg(const CLoginBackgroundDlg&) = delete;
    CLoginBackgroundDlg& operator=(const CLoginBackgroundDlg&) = delete;

    void SetIcon(HICON icon) { m_hIcon = icon; }
    HICON GetIcon() const { return m_hIcon; }

    // The translucent window arrives with the login; until then the modal
    // run ends at once and the start-up sequence goes on.
    INT_PTR DoModal() { return IDCANCEL; }

    // true: the child dialog is the login dialog; false: the update dialog.
    // Written by the start-up check before the window runs.
    BOOL m_bGoToLogin = FALSE;

private:
    HICON m_hIcon = nullptr;
};
