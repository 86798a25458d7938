// The reference program of the start-up benchmark: nothing but one dialog
// from a resource template, shown as soon as the process runs.
#include <windows.h>

#include "bare_dialog_proc.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    ::DialogBoxParamW(instance, MAKEINTRESOURCEW(kBareDialog), nullptr, BareDialogProc, 0);
    return 0;
}
