#include "base/Relaunch.h"

#include <windows.h>
#include <shellapi.h>

#include "base/Paths.h"
#include "base/Process.h"
#include "base/RelaunchCommandLine.h"

void RelaunchSelf(const std::wstring& verb)
{
    const std::wstring path = GetModulePath();
    RunProgram(path, BuildRelaunchCommandLine(verb, path));
}

std::vector<std::wstring> GetCommandLineItems()
{
    return SplitCommandLine(::GetCommandLineW());
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine)
{
    std::vector<std::wstring> items;
    int count = 0;
    if (LPWSTR* argv = ::CommandLineToArgvW(commandLine.c_str(), &count)) {
        items.assign(argv, argv + count);
        ::LocalFree(argv);
    }
    return items;
}
