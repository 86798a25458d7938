// The bare dialog's template id (bare_dialog.rc) and procedure, shared by the
// bench's dialog programs so they differ only in what they add.
#pragma once
#include <windows.h>

constexpr int kBareDialog = 100;

inline INT_PTR CALLBACK BareDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            ::EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        ::EndDialog(hwnd, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}
