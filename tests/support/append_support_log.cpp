// Started by the integration tests as a second client instance writing the
// support log: append_support_log <folder with trailing backslash> <tag> <count>
// appends "<tag> <n>" for n = 1..count, then exits 0.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

#include "base/SupportLog.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv || count != 4)
        return 2;
    const CSupportLogFile log(argv[1]);
    const std::wstring tag = argv[2];
    const long lines = std::wcstol(argv[3], nullptr, 10);
    int failed = 0;
    for (long n = 1; n <= lines; ++n) {
        if (!log.Append(tag + L" " + std::to_wstring(n)))
            ++failed;
    }
    ::LocalFree(argv);
    return failed ? 1 : 0;
}
