// Started by the integration tests: writes the items its command line splits
// into, as a starting client reads them, to "<its own path>.log" (UTF-8),
// one "item=" line each after a "count=" line.
#include <windows.h>

#include <string>

#include "base/Relaunch.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);

    const std::vector<std::wstring> items = GetCommandLineItems();
    std::wstring report = L"count=" + std::to_wstring(items.size()) + L"\n";
    for (const std::wstring& item : items)
        report += L"item=" + item + L"\n";

    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, report.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, report.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);

    // Written under a temporary name and renamed, so a reader never sees half.
    const std::wstring log = std::wstring(self) + L".log";
    const std::wstring temp = log + L".part";
    HANDLE file =
        ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    ::WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    ::CloseHandle(file);
    return ::MoveFileExW(temp.c_str(), log.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
