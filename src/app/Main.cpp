#include <windows.h>

#include "app/TarnwickApp.h"
#include "base/CrashReport.h"
#include "base/DllSearch.h"
#include "framework/WinApp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    // Before the first call into a delay-loaded system DLL.
    RestrictDllSearchToSystem32();
    // After it: the crash reports' thread loads dbghelp from System32.
    InstallCrashReports();
    return AfxWinMain(theApp, instance);
}
