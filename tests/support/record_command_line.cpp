// Started by the integration tests: writes what it was started with to
// "<its own path>.log" (UTF-8): the command line, the priority class, and,
// when the command line holds "--check-handle N", whether handle N is valid
// in this process.
#include <windows.h>

#include <cwchar>
#include <string>

#include "ReportFile.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    std::wstring report = std::wstring(L"cmdline=") + ::GetCommandLineW() + L"\n";
    report += L"priority=" + std::to_wstring(::GetPriorityClass(::GetCurrentProcess())) + L"\n";
    if (const wchar_t* flag = std::wcsstr(::GetCommandLineW(), L"--check-handle ")) {
        const auto value = static_cast<ULONG_PTR>(std::wcstoull(flag + 15, nullptr, 10));
        DWORD info = 0;
        const BOOL valid = ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &info);
        report += std::wstring(L"handle=") + (valid ? L"valid" : L"invalid") + L"\n";
    }

    return WriteReportBesideSelf(report);
}
