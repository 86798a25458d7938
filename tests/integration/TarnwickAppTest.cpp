#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TestFolders.h"
#include "base/ClientIdentity.h"
#include "base/Language.h"
#include "base/Paths.h"
#include "app/TarnwickApp.h"

using namespace testing_support;

namespace {

// The login window stays open until the player ends it: closed here, as
// its close box would, from inside its own modal loop.
bool g_loginWindowClosed = false;
void CALLBACK CloseLoginWindow(HWND, UINT, UINT_PTR id, DWORD)
{
    const std::wstring title = theIdentity.GetPublisher() + theLanguage.GetText(TextId::GameName);
    if (const HWND window = ::FindWindowW(nullptr, title.c_str())) {
        ::KillTimer(nullptr, id);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        g_loginWindowClosed = true;
    }
}

TEST(TarnwickApp, InitInstanceRunsTheStartUpThroughTheLoginAndReturnsFalse)
{
    // Nothing answers at the update address here, so the check reads
    // whatever manifest an earlier start left and goes on.
    const std::wstring link = GetDesktopFolder() + L"\\KestruneStrathvane.lnk";
    ::SetTimer(nullptr, 0, 100, CloseLoginWindow);
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_TRUE(g_loginWindowClosed); // the login window ran
    EXPECT_EQ(theApp.ExitInstance(), 0);
    // The shortcut was refreshed on the way: by its worker, which the start
    // waits for only 5 s, and which a fresh Wine prefix's first link (its
    // shell starting up) can take longer than that.
    for (int i = 0; i < 600 && !Exists(link); ++i)
        ::Sleep(100);
    EXPECT_TRUE(Exists(link));
    ::DeleteFileW(link.c_str());
    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

} // namespace
