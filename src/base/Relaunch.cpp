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

namespace {

constexpr int kRelaunchAttempts = 3;
constexpr DWORD kRelaunchPauseMs = 500;

// Refusals that pass: a program just written is often still held by a
// scanner reading it (sharing, lock, access), and under Wine a new process
// can fail as a whole while it starts (internal error). A missing or broken
// file stays so, and is told at once.
bool MayPassSoon(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_INTERNAL_ERROR;
}

} // namespace

unsigned long StartRelaunch(const std::wstring& program, const std::wstring& verb, const std::wstring& path)
{
    for (int attempt = 1;; ++attempt) {
        const unsigned long processId = RunProgram(program, BuildRelaunchCommandLine(verb, path));
        if (processId) {
            SupportLog(L"relaunch " + verb + L": started process " + std::to_wstring(processId));
            return processId;
        }
        const DWORD error = ::GetLastError();
        const bool again = attempt < kRelaunchAttempts && MayPassSoon(error);
        SupportLog(
            L"relaunch " + verb + L": could not start, error " + std::to_wstring(error) +
            (again ? L", attempt " + std::to_wstring(attempt) + L" of " + std::to_wstring(kRelaunchAttempts)
                   : std::wstring()));
        if (!again)
            return 0;
        ::Sleep(kRelaunchPauseMs);
    }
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
