#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "FileHolder.h"
#include "MessageBoxWatcher.h"
#include "TestFolders.h"
#include "base/Paths.h"
#include "update/SelfInstall.h"
#include "base/RelaunchCommandLine.h"

using namespace testing_support;

namespace {

// True when a quit request is waiting in this thread's queue; takes it out.
bool TakeQuitRequest()
{
    MSG msg;
    return ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

std::string ReadText(const std::wstring& path)
{
    const auto bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(InstallSelf, CopiesOverTheTargetAndStartsItWithStartNewVersion)
{
    ScratchFolder scratch(L"install");
    // The "new version" is the recorder, so the started target reports its
    // command line.
    const std::wstring source = ModuleFolder() + L"\\record_command_line.exe";
    const std::wstring target = scratch / L"Old Version\\Tarnwick.exe";
    ::CreateDirectoryW((scratch / L"Old Version").c_str(), nullptr);
    WriteAll(target, "old bytes");
    TakeQuitRequest();

    EXPECT_TRUE(InstallSelf(source, target));
    EXPECT_EQ(ReadAll(target), ReadAll(source));
    EXPECT_TRUE(TakeQuitRequest());
    ASSERT_TRUE(WaitForFile(target + L".log"));
    EXPECT_NE(
        ReadText(target + L".log").find("cmdline=Norvale1.0 StartNewVersion \"" + Narrow(target) + "\"\n"),
        std::string::npos)
        << ReadText(target + L".log");
}

TEST(InstallSelf, ALockedTargetGetsThreeAttemptsThenTheFailureMessage)
{
    ScratchFolder scratch(L"install");
    const std::wstring source = ModuleFolder() + L"\\record_command_line.exe";
    const std::wstring target = scratch / L"Tarnwick.exe";
    WriteAll(target, "old bytes");
    FileHolder holder(target, L"read"); // another process denies writers
    ASSERT_TRUE(holder.IsReady());
    TakeQuitRequest();

    MessageBoxWatcher watcher(L"integration_tests", IDOK, std::chrono::seconds(30));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(InstallSelf(source, target));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    ASSERT_TRUE(watcher.Wait()) << "no box; another one titled " << Narrow(watcher.OtherTitle());
    EXPECT_EQ(watcher.Text(), L"Games client update failed, please go to the official website to "
                              L"download the best version!");
    EXPECT_EQ(watcher.Buttons(), std::vector<int>{IDOK});
    EXPECT_TRUE(TakeQuitRequest());
    // Three attempts, each followed by a one-second wait.
    EXPECT_GE(elapsed, std::chrono::milliseconds(2900));
    EXPECT_EQ(ReadText(target), "old bytes");
    EXPECT_FALSE(Exists(target + L".log")); // nothing was started
}

TEST(CommandLineItems, AQuotedPathWithBlanksIsOneItem)
{
    // Split by the system's rule, as the receiving instance does.
    const std::wstring line = BuildRelaunchCommandLine(RelaunchVerb::StartNewVersion,
                                                       L"C:\\Program Files\\Strath vane\\Tarnwick.exe");
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(argv[0], L"Norvale1.0");
    EXPECT_STREQ(argv[1], L"StartNewVersion");
    EXPECT_STREQ(argv[2], L"C:\\Program Files\\Strath vane\\Tarnwick.exe");
    ::LocalFree(argv);
}

} // namespace
