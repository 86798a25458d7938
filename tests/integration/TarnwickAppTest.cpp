#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "MessageBoxWatcher.h"
#include "TestFolders.h"
#include "UnreachableAppData.h"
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
    EXPECT_TRUE(Exists(link)); // the shortcut was refreshed on the way
    ::DeleteFileW(link.c_str());
    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

TEST(TarnwickApp, WithoutAPerUserFolderThePlayerIsToldOnceAndTheLoginRunsAnyway)
{
    ScratchFolder scratch(L"noappdata");
    UnreachableAppData unreachable(scratch);
    ASSERT_TRUE(unreachable.Active());
    g_loginWindowClosed = false;
    MessageBoxWatcher watcher(L"integration_tests", IDOK);
    ::SetTimer(nullptr, 0, 100, CloseLoginWindow);

    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(theApp.ExitInstance(), 0);

    ASSERT_TRUE(watcher.Wait());
    EXPECT_EQ(watcher.Text(), theLanguage.GetText(TextId::NoDataFolder));
    EXPECT_TRUE(g_loginWindowClosed) << "the login did not follow";
    EXPECT_EQ(GetDataFolderPath(), L"");
    ::DeleteFileW((GetDesktopFolder() + L"\\KestruneStrathvane.lnk").c_str());
    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

} // namespace
