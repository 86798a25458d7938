// Stands in for the installed client that hands over to a downloaded copy:
//   handing_over_instance <copy> <seconds>
// Windows keeps a running program's own file from being replaced or deleted;
// Wine does not. This program models that lock: it holds its own file open
// sharing reading only (no writer, no delete or rename) for as long as it
// runs. It starts <copy> as the hand-over does (StartTempPathFile with its
// own path) and ends <seconds> later, letting go of its file as it ends.
// Exits 0, or 2 for a wrong command line, 3 when its file cannot be held,
// 4 when the copy cannot be started.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    const std::wstring copy = argv[1];
    const DWORD seconds = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    // At most a minute: never outlive a test that died.
    if (seconds == 0 || seconds > 60)
        return 2;

    wchar_t self[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 3;
    HANDLE own = ::CreateFileW(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (own == INVALID_HANDLE_VALUE)
        return 3;

    const std::wstring line = L"Norvale1.0 StartTempPathFile \"" + std::wstring(self, length) + L"\"";
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // As the client starts the next instance: high priority, no handles
    // inherited.
    if (!::CreateProcessW(copy.c_str(), buffer.data(), nullptr, nullptr, FALSE, HIGH_PRIORITY_CLASS, nullptr,
                          nullptr, &startup, &info)) {
        ::CloseHandle(own);
        return 4;
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    ::Sleep(seconds * 1000);
    ::CloseHandle(own);
    return 0;
}
