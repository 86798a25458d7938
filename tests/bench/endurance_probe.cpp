// The endurance figure's hands inside the Wine prefix, for tools/bench:
//   endurance_probe measure <pid>
//       prints "private <bytes> gdi <n> user <n> handles <n>" for the process
//   endurance_probe timers <window> <count>
//       posts <count> clock-timer messages to the window's top-level window
//       without waiting for any, then waits until the queue has reached a
//       marker posted after them; prints "posted <n> retries <n>"
//   endurance_probe toggles <window> <count>
//       hides and shows the game window <count> times, as a left click on
//       the tray icon does; prints "cycles <n>"
//   endurance_probe pid <title>
//       prints the id of the process whose top-level window has that title
//   endurance_probe showhide <window-or-title> <count>
//       hides and shows a window <count> times with ShowWindow from here,
//       so that only the window system's own work is measured (the
//       reference for the cycles above); prints "cycles <n>"
// A window is given as a number (any window of the game; its top-level
// window is used). Every wait is bounded.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cwchar>

namespace {

// The game window's tray callback and its timer, as the client defines them
// (game/GameMessages.h, game/TitleBarFrame.h).
constexpr UINT kTrayNotify = WM_USER + 105;
constexpr WPARAM kClockTimer = 1;
constexpr DWORD kWaitMs = 120000;

HWND TopLevel(const wchar_t* number)
{
    const auto value = static_cast<ULONG_PTR>(std::wcstoull(number, nullptr, 0));
    return ::GetAncestor(reinterpret_cast<HWND>(value), GA_ROOT);
}

int Measure(DWORD pid)
{
    HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) {
        std::fwprintf(stderr, L"cannot open process %lu: %lu\n", pid, ::GetLastError());
        return 1;
    }
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof(memory);
    ::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
    DWORD handles = 0;
    const BOOL haveHandles = ::GetProcessHandleCount(process, &handles);
    const DWORD gdi = ::GetGuiResources(process, GR_GDIOBJECTS);
    const DWORD user = ::GetGuiResources(process, GR_USEROBJECTS);
    std::wprintf(L"private %llu gdi %lu user %lu handles %ld\n",
                 static_cast<unsigned long long>(memory.PrivateUsage), gdi, user,
                 haveHandles ? static_cast<long>(handles) : -1L);
    ::CloseHandle(process);
    return 0;
}

// A hide and a show of the game window, each waited for.
bool Toggle(HWND window)
{
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(window, kTrayNotify, 0, WM_LBUTTONDOWN, SMTO_NORMAL, kWaitMs, &result) != 0;
}

bool WaitVisible(HWND window, bool visible)
{
    for (DWORD waited = 0; waited < kWaitMs; waited += 10) {
        if ((::IsWindowVisible(window) != FALSE) == visible)
            return true;
        ::Sleep(10);
    }
    return false;
}

int Timers(HWND window, long count)
{
    long retries = 0;
    for (long i = 0; i < count; ++i) {
        // A full queue refuses a post: wait a moment and post again.
        while (!::PostMessageW(window, WM_TIMER, kClockTimer, 0)) {
            if (!::IsWindow(window))
                return 1;
            ++retries;
            ::Sleep(1);
        }
    }
    // Posted messages are handled in order: once the posted hide has been
    // handled, every timer message before it has been too.
    if (!::PostMessageW(window, kTrayNotify, 0, WM_LBUTTONDOWN) || !WaitVisible(window, false))
        return 1;
    if (!Toggle(window) || !WaitVisible(window, true))
        return 1;
    std::wprintf(L"posted %ld retries %ld\n", count, retries);
    return 0;
}

// A number names a window of the game; anything else is a top-level title.
HWND WindowByNumberOrTitle(const wchar_t* text)
{
    wchar_t* end = nullptr;
    std::wcstoull(text, &end, 0);
    if (end && *end == L'\0' && end != text)
        return TopLevel(text);
    return ::FindWindowW(nullptr, text);
}

int ShowHides(HWND window, long count)
{
    if (!window)
        return 1;
    for (long i = 0; i < count; ++i) {
        ::ShowWindow(window, SW_HIDE);
        if (!WaitVisible(window, false))
            return 1;
        ::ShowWindow(window, SW_SHOWNA);
        if (!WaitVisible(window, true))
            return 1;
    }
    std::wprintf(L"cycles %ld\n", count);
    return 0;
}

int Toggles(HWND window, long count)
{
    for (long i = 0; i < count; ++i) {
        if (!Toggle(window) || !Toggle(window))
            return 1;
    }
    std::wprintf(L"cycles %ld visible %d\n", count, ::IsWindowVisible(window) ? 1 : 0);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && std::wcscmp(argv[1], L"measure") == 0)
        return Measure(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 0)));
    if (argc == 4 && std::wcscmp(argv[1], L"timers") == 0)
        return Timers(TopLevel(argv[2]), std::wcstol(argv[3], nullptr, 10));
    if (argc == 4 && std::wcscmp(argv[1], L"toggles") == 0)
        return Toggles(TopLevel(argv[2]), std::wcstol(argv[3], nullptr, 10));
    if (argc == 3 && std::wcscmp(argv[1], L"pid") == 0) {
        DWORD pid = 0;
        if (const HWND window = ::FindWindowW(nullptr, argv[2]))
            ::GetWindowThreadProcessId(window, &pid);
        std::wprintf(L"%lu\n", pid);
        return pid ? 0 : 1;
    }
    if (argc == 4 && std::wcscmp(argv[1], L"showhide") == 0)
        return ShowHides(WindowByNumberOrTitle(argv[2]), std::wcstol(argv[3], nullptr, 10));
    std::fwprintf(stderr, L"usage: endurance_probe measure PID | timers WINDOW COUNT | toggles WINDOW COUNT"
                          L" | pid TITLE | showhide WINDOW-OR-TITLE COUNT\n");
    return 2;
}
