#include <windows.h>

#include <gtest/gtest.h>

#include "TestFolders.h"
#include "base/Paths.h"
#include "app/TarnwickApp.h"

using namespace testing_support;

namespace {

TEST(TarnwickApp, LinkBuffersHoldAtMost259Characters)
{
    for (const wchar_t* link : {theApp.m_pszExeUrl.get(), theApp.m_pszLoginWeb.get(),
                                theApp.m_pszNoticeWeb.get()})
        ASSERT_NE(link, nullptr);
    const auto buffer = CTarnwickApp::MakeLinkBuffer(std::wstring(400, L'x'));
    EXPECT_EQ(std::wstring(buffer.get()).size(), 259u);
}

TEST(TarnwickApp, InitInstanceRunsTheStartUpToItsEndAndReturnsFalse)
{
    // Nothing answers at the update address here, so the check reads
    // whatever manifest an earlier start left and goes on.
    const std::wstring link = GetDesktopFolder() + L"\\KestruneStrathvane.lnk";
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(theApp.ExitInstance(), 0);
    EXPECT_TRUE(Exists(link)); // the shortcut was refreshed on the way
    ::DeleteFileW(link.c_str());
    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

} // namespace
