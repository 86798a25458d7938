// Asks the top-level windows with a given title to close, as a user's click
// on their close box would: posts WM_CLOSE to each. The end-to-end tests use
// it to end a client whose login window stays open.
//   close_window <title> [wait milliseconds]
// Waits up to the given time (default 0) for such a window to appear.
// Prints how many windows it asked and exits 0, or 1 when there were none.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Search {
    std::wstring title;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, 512);
    if (search->title == text)
        search->found.push_back(window);
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || argc > 3) {
        std::fwprintf(stderr, L"usage: close_window <title> [wait milliseconds]\n");
        return 120;
    }
    Search search{argv[1], {}};
    const DWORD wait = argc == 3 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) : 0;
    const DWORD start = ::GetTickCount();
    for (;;) {
        search.found.clear();
        ::EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
        if (!search.found.empty() || ::GetTickCount() - start >= wait)
            break;
        ::Sleep(100);
    }
    for (HWND window : search.found)
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    std::wprintf(L"%u\n", static_cast<unsigned>(search.found.size()));
    return search.found.empty() ? 1 : 0;
}
