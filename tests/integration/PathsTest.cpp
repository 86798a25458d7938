#include <windows.h>

#include <gtest/gtest.h>

#include "base/PathText.h"
#include "base/Paths.h"
#include "base/SupportLog.h"
#include "TestFolders.h"
#include "UnreachableAppData.h"

using namespace testing_support;

namespace {

TEST(Paths, DataFolderIsCreatedUnderApplicationData)
{
    const std::wstring folder = GetDataFolder();
    const std::wstring tail = L"\\Ostrabyte\\quellstone\\Kestrune\\";
    ASSERT_GT(folder.size(), tail.size());
    EXPECT_EQ(folder.substr(folder.size() - tail.size()), tail);
    EXPECT_EQ(folder.substr(0, folder.size() - tail.size()), GetRoamingAppDataFolder());
    EXPECT_EQ(folder[1], L':') << Narrow(folder); // under a real drive
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Paths, CreateFolderChainMakesEveryLevel)
{
    ScratchFolder scratch(L"chain");
    const std::wstring deep = scratch / L"a\\b\\c\\";
    EXPECT_EQ(CreateFolderChain(deep), 0);
    EXPECT_TRUE(Exists(scratch / L"a\\b\\c"));
    EXPECT_EQ(CreateFolderChain(deep), 0); // everything exists already

    // Without a final backslash the last part names no folder.
    EXPECT_EQ(CreateFolderChain(scratch / L"d\\e"), 0);
    EXPECT_TRUE(Exists(scratch / L"d"));
    EXPECT_FALSE(Exists(scratch / L"d\\e"));
}

TEST(Paths, CreateFolderChainStopsAtALevelThatCannotBeMade)
{
    ScratchFolder scratch(L"chain");
    WriteAll(scratch / L"file", "x");
    EXPECT_EQ(CreateFolderChain(scratch / L"file\\sub\\"), -1);
    EXPECT_FALSE(Exists(scratch / L"file\\sub"));
}

TEST(Paths, CreateFolderChainFromTheRootOfTheDrive)
{
    // A path that starts at the root of the current drive.
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    const std::wstring name = L"tarnwick-root-" + std::to_wstring(::GetCurrentProcessId());
    const std::wstring path = L"\\" + name + L"\\inner\\";
    EXPECT_EQ(CreateFolderChain(path), 0);
    const std::wstring onDrive = std::wstring(current, 2) + L"\\" + name;
    EXPECT_TRUE(Exists(onDrive + L"\\inner"));
    ScratchFolder::RemoveTree(onDrive);
}

TEST(Paths, CreateFolderChainSkipsTheRootOfAUncPath)
{
    // A \\?\ path has the root form of \\server\share\: neither level can
    // be created, so trying either would stop the chain before it starts.
    ScratchFolder scratch(L"chain");
    const std::wstring path = L"\\\\?\\" + scratch.Path() + L"\\unc\\level\\";
    EXPECT_EQ(CreateFolderChain(path), 0) << Narrow(path);
    EXPECT_TRUE(Exists(scratch / L"unc\\level"));
}

TEST(Paths, WithoutAPerUserFolderThereIsNoDataFolderAndNothingIsWritten)
{
    ScratchFolder scratch(L"noappdata");
    ScratchFolder current(L"current");
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(current.Path().c_str()));
    const std::wstring driveRoot = current.Path().substr(0, 2) + L"\\Ostrabyte";
    const bool rootHadOne = Exists(driveRoot);
    {
        UnreachableAppData unreachable(scratch);
        ASSERT_TRUE(unreachable.Active());

        EXPECT_EQ(GetRoamingAppDataFolder(), L"");
        EXPECT_EQ(GetDataFolderPath(), L"");
        EXPECT_EQ(GetDataFolder(), L"");
        // The first line of this process: its log has no folder to go to.
        SupportLog(L"start: a line with nowhere to go");
        EXPECT_FALSE(CSupportLogFile(GetDataFolderPath()).Append(L"an event"));
    }
    ::SetCurrentDirectoryW(previous);
    EXPECT_FALSE(Exists(current / L"Ostrabyte"));
    EXPECT_FALSE(Exists(current / L"support.log"));
    EXPECT_EQ(Exists(driveRoot), rootHadOne) << "a folder at the root of the drive, shared by every user";

    // With the override gone the user's own folder is back.
    EXPECT_NE(GetDataFolderPath(), L"");
}

TEST(Paths, CreateFolderChainRefusesOverlongPaths)
{
    ScratchFolder scratch(L"chain");
    std::wstring path = scratch.Path() + L"\\first\\";
    while (path.size() <= kMaxPathChars)
        path += L"level\\";
    EXPECT_EQ(CreateFolderChain(path), -1);
    EXPECT_FALSE(Exists(scratch / L"first")); // nothing made on the way
}

TEST(Paths, ModuleAndDesktop)
{
    const std::wstring module = GetModulePath();
    EXPECT_EQ(module, ModuleFolder() + L"\\integration_tests.exe");

    const std::wstring desktop = GetDesktopFolder();
    ASSERT_FALSE(desktop.empty());
    EXPECT_NE(desktop.back(), L'\\');
    EXPECT_TRUE(Exists(desktop));
}

} // namespace
