#include "base/Relaunch.h"

#include <windows.h>
#include <shellapi.h>

#include "base/Paths.h"
#include "base/Process.h"
#include "base/RelaunchCommandLine.h"
#include "base/SupportLog.h"

bool RelaunchSelf(const std::wstring& verb)
{
    const std::wstring path = GetModulePath();
    return StartRelaunch(path, verb, path) != 0;
}

unsigned long StartRelaunch(const std::wstring& program, const std::wstring& verb, const std::wstring& path)
{
    const unsigned long processId = RunProgram(program, BuildRelaunchCommandLine(verb, path));
    const DWORD error = processId ? 0 : ::GetLastError();
    SupportLog(processId ? L"relaunch " + verb + L": started process " + std::to_wstring(processId)
                         : L"relaunch " + verb + L": could not start, error " + std::to_wstring(error));
    return processId;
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
