// Plays Explorer restarting for the window of a given title (Wine has no
// Explorer to restart):
//   restart_taskbar drop <title>   removes the window's tray icon, as a
//                                  taskbar that has just been made anew has
//                                  none of the icons of before
//   restart_taskbar tell <title>   sends the window "TaskbarCreated", the
//                                  message Explorer broadcasts then
// The icon is the client's (identifier 128). Exits 0; 1 when no such window
// exists or the step failed; 120 for a wrong command line.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

constexpr UINT kTrayIconId = 128;

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fwprintf(stderr, L"usage: restart_taskbar drop|tell <title>\n");
        return 120;
    }
    const std::wstring step = argv[1];
    const HWND window = ::FindWindowW(nullptr, argv[2]);
    if (!window)
        return 1;
    if (step == L"drop") {
        NOTIFYICONDATAW icon = {};
        icon.cbSize = sizeof(icon);
        icon.hWnd = window;
        icon.uID = kTrayIconId;
        return ::Shell_NotifyIconW(NIM_DELETE, &icon) ? 0 : 1;
    }
    if (step == L"tell") {
        const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
        DWORD_PTR ignored = 0;
        // Bounded: the window belongs to another process.
        return message && ::SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored) ? 0
                                                                                                          : 1;
    }
    return 120;
}
