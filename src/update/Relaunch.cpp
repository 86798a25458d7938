/*
 * Hands control from one client instance to the next through the command line: one starts a
 * program with a verb and a path, the next splits that line and acts on it, installing itself if
 * it runs from the data folder.
 */
#include "update/Relaunch.h"

#include <windows.h>
#include <shellapi.h>

#include "app/InstalledPath.h"
#include "app/Language.h"
#include "app/PathText.h"
#include "app/Paths.h"
#include "app/Process.h"
#include "framework/MessageBox.h"
#include "login/LoginBackgroundDlg.h"
#include "update/RelaunchCommandLine.h"

namespace {
constexpr int kCopyAttempts = 3;
constexpr DWORD kCopyRetryDelayMs = 1000;
} // namespace

void RelaunchSelf(const std::wstring& verb)
{
    const std::wstring path = GetModulePath();
    RunProgram(path, BuildRelaunchCommandLine(verb, path));
}

void HandleRelaunch(CLoginBackgroundDlg& loginWindow, const std::vector<std::wstring>& items)
{
    const std::wstring modulePath = GetModulePath();
    // Only a line of exactly two items has the installed path looked up; otherwise the fallback is
    // empty.
    const std::wstring target =
        ChooseCopyTarget(items, items.size() == 2 ? ReadInstalledPath() : std::wstring());
    loginWindow.m_bGoToLogin = TRUE;
    if (ClassifyStart(items.size(), FolderOfPath(modulePath), GetDataFolder()) ==
        StartKind::RelaunchAndInstall)
        InstallSelf(modulePath, target);
}

bool InstallSelf(const std::wstring& source, const std::wstring& target)
{
    // A target still running cannot be overwritten, so the pauses give it time to exit. One
    // follows the third failure too, before the message.
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        if (::CopyFileW(source.c_str(), target.c_str(), FALSE)) {
            RunProgram(target, BuildRelaunchCommandLine(RelaunchVerb::StartNewVersion, target));
            ::PostQuitMessage(0);
            return true;
        }
        ::Sleep(kCopyRetryDelayMs);
    }
    AfxMessageBox(theLanguage.GetText(45), MB_OK);
    ::PostQuitMessage(0);
    return false;
}

std::vector<std::wstring> GetCommandLineItems()
{
    std::vector<std::wstring> items;
    int count = 0;
    if (LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        // The strings are copied out before their block is freed.
        items.assign(argv, argv + count);
        ::LocalFree(argv);
    }
    return items;
}
