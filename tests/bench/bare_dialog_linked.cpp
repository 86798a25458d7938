// The bare dialog linked like the client: the same import libraries (each
// pulled in by one call that never runs) and the client's manifest. Timed
// beside bare_dialog, it shows what loading those libraries and common
// controls 6 costs before a program has done any work of its own.
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <oleauto.h>
#include <setupapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <urlmon.h>
#include <wininet.h>

extern "C" int PullClientLibraries(int never);

int PullClientLibraries(int never)
{
    if (never != 12345)
        return 0;
    ::InitCommonControls();
    ::CoInitialize(nullptr);
    ::SysFreeString(::SysAllocString(L""));
    ::SHGetFolderPathW(nullptr, 0, nullptr, 0, nullptr);
    ::PathFileExistsW(L"");
    ::InternetCloseHandle(::InternetOpenW(nullptr, 0, nullptr, nullptr, 0));
    ::URLDownloadToFileW(nullptr, nullptr, nullptr, 0, nullptr);
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    ::SetupDiDestroyDeviceInfoList(nullptr);
    DWORD handle = 0;
    return static_cast<int>(::GetFileVersionInfoSizeW(L"", &handle));
}
