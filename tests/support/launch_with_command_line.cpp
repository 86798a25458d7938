// Starts a program with a command line of the caller's choosing, the way one
// client instance starts another: the program is named separately and the
// command line need not begin with its path (wine64 always puts it first).
//   launch_with_command_line [--no-wait] <program> <command line>
// Waits for the child and exits with its exit code; with --no-wait, prints
// the child's process id and exits 0 at once.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    int first = 1;
    bool wait = true;
    if (argc > 1 && std::wstring(argv[1]) == L"--no-wait") {
        wait = false;
        first = 2;
    }
    if (argc - first != 2) {
        std::fwprintf(stderr, L"usage: launch_with_command_line [--no-wait] <program> <command line>\n");
        return 120;
    }
    const std::wstring program = argv[first];
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> commandLine(argv[first + 1], argv[first + 1] + std::wcslen(argv[first + 1]) + 1);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info)) {
        std::fwprintf(stderr, L"CreateProcessW failed: %lu\n", ::GetLastError());
        return 121;
    }
    ::CloseHandle(info.hThread);
    DWORD code = 0;
    if (wait) {
        ::WaitForSingleObject(info.hProcess, INFINITE);
        ::GetExitCodeProcess(info.hProcess, &code);
    } else {
        std::wprintf(L"%lu\n", info.dwProcessId);
        std::fflush(stdout);
    }
    ::CloseHandle(info.hProcess);
    return static_cast<int>(code);
}
