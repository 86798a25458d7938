/*
 * Starts a process through CreateProcessW and keeps only its id; closing both handles at once
 * leaves the new process running.
 */
#include "base/Process.h"

#include <windows.h>

#include <vector>

unsigned long RunProgram(const std::wstring& applicationPath, const std::wstring& commandLine)
{
    // CreateProcessW may write into the command line buffer.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    // The copied range leaves out the terminator, which CreateProcessW needs to find the end.
    buffer.push_back(L'\0');

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(applicationPath.c_str(), buffer.data(), nullptr, nullptr, FALSE,
                          HIGH_PRIORITY_CLASS, nullptr, nullptr, &startup, &info))
        return 0;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return info.dwProcessId;
}
