// Started by the integration tests: writes what it was started with to
// "<its own path>.log" (UTF-8): the command line, the priority class, and,
// when the command line holds "--check-handle N", whether handle N is valid
// in this process.
#include <windows.h>

#include <cwchar>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);

    std::wstring report = std::wstring(L"cmdline=") + ::GetCommandLineW() + L"\n";
    report += L"priority=" + std::to_wstring(::GetPriorityClass(::GetCurrentProcess())) + L"\n";
    if (const wchar_t* flag = std::wcsstr(::GetCommandLineW(), L"--check-handle ")) {
        const auto value = static_cast<ULONG_PTR>(std::wcstoull(flag + 15, nullptr, 10));
        DWORD info = 0;
        const BOOL valid = ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &info);
        report += std::wstring(L"handle=") + (valid ? L"valid" : L"invalid") + L"\n";
    }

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
