/*
 * Runs the self-install against real files and processes, then checks the command line used for
 * the restart. InstallSelf gets a source, a target and the digest the new file must have; the
 * tests then look at the target's bytes, the file beside it, the message box, the quit request and
 * the log a started target leaves. A quit request is expected whether the install succeeds or
 * fails, so the return value alone tells the two apart. Each install test empties the queue of
 * quit requests before it calls InstallSelf.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "FileHolder.h"
#include "MessageBoxWatcher.h"
#include "TestFolders.h"
#include "base/Paths.h"
#include "update/MD5Checksum.h"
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

std::wstring DigestOfFile(const std::wstring& path)
{
    return CMD5Checksum::GetFileMD5(path);
}

constexpr wchar_t kUpdateFailed[] =
    L"Games client update failed, please go to the official website to download the best version!";

TEST(InstallSelf, ReplacesTheTargetAndStartsItWithStartNewVersion)
{
    ScratchFolder scratch(L"install");
    // The "new version" is the recorder, so the started target reports its
    // command line.
    const std::wstring source = ModuleFolder() + L"\\record_command_line.exe";
    const std::wstring target = scratch / L"Old Version\\Tarnwick.exe";
    ::CreateDirectoryW((scratch / L"Old Version").c_str(), nullptr);
    WriteAll(target, "old bytes");
    // Drops a quit request left by an earlier test, so the one found after the call can only come
    // from InstallSelf.
    TakeQuitRequest();

    EXPECT_TRUE(InstallSelf(source, target, DigestOfFile(source)));
    EXPECT_EQ(ReadAll(target), ReadAll(source));
    EXPECT_FALSE(Exists(NewFileBeside(target)));
    EXPECT_TRUE(TakeQuitRequest());
    // The target runs as a separate process, so its log may appear some time after InstallSelf has
    // returned.
    ASSERT_TRUE(WaitForFile(target + L".log"));
    EXPECT_NE(
        ReadText(target + L".log").find("cmdline=Norvale1.0 StartNewVersion \"" + Narrow(target) + "\"\n"),
        std::string::npos)
        << ReadText(target + L".log");
}

// Whichever step fails (the new file, its check, the rename), every attempt
// leaves the installed executable whole and no new file beside it; after
// the third the player is told.
TEST(InstallSelf, AFailedStepLeavesTheInstalledExecutableWhole)
{
    const std::wstring source = ModuleFolder() + L"\\record_command_line.exe";
    enum class Fault { TargetHeldOpen, NewFileCannotBeWritten, NotTheCheckedVersion };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"the installed executable is held open", Fault::TargetHeldOpen},
        {"a folder stands where the new file goes", Fault::NewFileCannotBeWritten},
        {"the new file is not the checked version", Fault::NotTheCheckedVersion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch(L"install");
        const std::wstring target = scratch / L"Tarnwick.exe";
        WriteAll(target, "old bytes");
        // Declared outside the if so that the file stays held through the whole InstallSelf call;
        // inside it, the hold would end before the first attempt.
        std::unique_ptr<FileHolder> holder;
        if (c.fault == Fault::TargetHeldOpen) {
            holder = std::make_unique<FileHolder>(target, L"read"); // another process denies writers
            ASSERT_TRUE(holder->IsReady());
        }
        if (c.fault == Fault::NewFileCannotBeWritten) {
            ASSERT_TRUE(::CreateDirectoryW(NewFileBeside(target).c_str(), nullptr));
        }
        // The mismatching digest still has the 32 characters of an MD5 in hex, so the case turns
        // on the comparison and not on a malformed length. The other cases pass the source's real
        // digest, which leaves their own fault as the only reason to fail.
        const std::wstring digest =
            c.fault == Fault::NotTheCheckedVersion ? std::wstring(32, L'0') : DigestOfFile(source);
        TakeQuitRequest();

        // The watcher has to exist before the call, because a message box blocks the thread that
        // shows it until it is answered. Thirty seconds leaves ample room for the three attempts
        // and their waits, which come before the box.
        MessageBoxWatcher watcher(L"integration_tests", IDOK, std::chrono::seconds(30));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(InstallSelf(source, target, digest));
        const auto elapsed = std::chrono::steady_clock::now() - start;

        // The text and buttons are looked at only once a box has been seen, hence the ASSERT here.
        ASSERT_TRUE(watcher.Wait()) << "no box; another one titled " << Narrow(watcher.OtherTitle());
        EXPECT_EQ(watcher.Text(), kUpdateFailed);
        EXPECT_EQ(watcher.Buttons(), std::vector<int>{IDOK});
        // A failed install still ends the running client.
        EXPECT_TRUE(TakeQuitRequest());
        // Three attempts, each followed by a one-second wait.
        EXPECT_GE(elapsed, std::chrono::milliseconds(2900));
        // For the held target this reads while the holder is still open, which works because the
        // holder denies writers and not readers.
        EXPECT_EQ(ReadText(target), "old bytes");
        if (c.fault == Fault::NewFileCannotBeWritten)
            EXPECT_EQ(::GetFileAttributesW(NewFileBeside(target).c_str()) & FILE_ATTRIBUTE_DIRECTORY,
                      static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
        else
            EXPECT_FALSE(Exists(NewFileBeside(target)));
        EXPECT_FALSE(Exists(target + L".log")); // nothing was started
        holder.reset();
        ::RemoveDirectoryW(NewFileBeside(target).c_str());
    }
}

// The install succeeded but the installed client cannot start: the
// player is told to start it from the shortcut.
TEST(InstallSelf, AReplacedTargetThatCannotStartIsExplained)
{
    ScratchFolder scratch(L"install");
    const std::wstring source = scratch / L"Kestrunequellstone.exe";
    // The digest is taken from this same text, so the copy passes its check and the target is
    // replaced; the failure comes only when the target is started.
    WriteAll(source, "not a program the system can start");
    const std::wstring target = scratch / L"Tarnwick.exe";
    WriteAll(target, "old bytes");
    TakeQuitRequest();

    MessageBoxWatcher watcher(L"integration_tests", IDOK);
    // True means that the target was replaced, even though nothing could be started from it.
    EXPECT_TRUE(InstallSelf(source, target, DigestOfFile(source)));
    ASSERT_TRUE(watcher.Wait()) << "no box; another one titled " << Narrow(watcher.OtherTitle());
    EXPECT_EQ(watcher.Text(), L"The game client could not start a new copy of itself. Please start it again "
                              L"from its shortcut.");
    EXPECT_TRUE(TakeQuitRequest());
    EXPECT_EQ(ReadText(target), "not a program the system can start");
}

TEST(CommandLineItems, AQuotedPathWithBlanksIsOneItem)
{
    // Split by the system's rule, as the receiving instance does.
    const std::wstring line = BuildRelaunchCommandLine(RelaunchVerb::StartNewVersion,
                                                       L"C:\\Program Files\\Strath vane\\Tarnwick.exe");
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    // Without quotes the path would split at its two blanks into three pieces, making five items
    // instead of three.
    ASSERT_EQ(count, 3);
    // The first item is a fixed word and not the executable's path, so the receiving instance
    // finds the verb at index 1 and the path at index 2.
    EXPECT_STREQ(argv[0], L"Norvale1.0");
    EXPECT_STREQ(argv[1], L"StartNewVersion");
    EXPECT_STREQ(argv[2], L"C:\\Program Files\\Strath vane\\Tarnwick.exe");
    ::LocalFree(argv);
}

} // namespace
