// The reference program of the start-up benchmark: nothing but one dialog
// from a resource template, shown as soon as the process runs.
#include <windows.h>

namespace {

constexpr int kBareDialog = 100; // bare_dialog.rc

INT_PTR CALLBACK BareDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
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

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    ::DialogBoxParamW(instance, MAKEINTRESOURCEW(kBareDialog), nullptr, BareDialogProc, 0);
    return 0;
}
