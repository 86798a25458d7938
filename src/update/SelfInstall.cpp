#include "update/SelfInstall.h"

#include <windows.h>

#include "base/HandOverWait.h"
#include "base/Language.h"
#include "base/Relaunch.h"
#include "base/RelaunchCommandLine.h"
#include "base/SupportLog.h"
#include "controls/RelaunchNotice.h"
#include "framework/MessageBox.h"
#include "update/ManifestRules.h"
#include "update/UpdateCheck.h"

namespace {
constexpr int kAttempts = 3;
constexpr DWORD kRetryDelayMs = 1000;

// One attempt; false (with the step and the system's error in `why`) when
// any step failed, the new file then removed.
bool TryInstall(const std::wstring& source, const std::wstring& target, const std::wstring& digest,
                std::wstring& why)
{
    if (target.empty()) {
        why = L"there is no target";
        return false;
    }
    const std::wstring fresh = NewFileBeside(target);
    // The installed executable is not touched until the new one is whole
    // and checked beside it: a copy cut short (disk full, an antivirus)
    // leaves the installed client as it was.
    bool installed = false;
    if (!::CopyFileW(source.c_str(), fresh.c_str(), FALSE)) {
        why = L"the new file could not be written, error " + std::to_wstring(::GetLastError());
    } else if (const auto written = ReadExecutableDigest(fresh); !written || !SameDigest(*written, digest)) {
        why = written ? L"the new file's digest " + *written + L" is not the copy's"
                      : L"the new file could not be read";
    } else if (!::MoveFileExW(fresh.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The rename either happens whole or not at all.
        why = L"the installed executable could not be replaced, error " + std::to_wstring(::GetLastError());
    } else {
        installed = true;
    }
    if (!installed)
        ::DeleteFileW(fresh.c_str());
    return installed;
}

void TellUpdateFailedAndQuit()
{
    AfxMessageBox(theLanguage.GetText(TextId::UpdateFailed), MB_OK);
    ::PostQuitMessage(0);
}

} // namespace

std::wstring NewFileBeside(const std::wstring& target)
{
    return target + L".new";
}

bool InstallSelf(const std::wstring& source, const std::wstring& target, const std::wstring& digest)
{
    // The instance that started this copy ends only after starting it; until
    // it has, Windows refuses to replace its file.
    WaitForHandingOverInstance(target);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        std::wstring why;
        if (TryInstall(source, target, digest, why)) {
            SupportLog(L"install: replaced the installed executable, attempt " + std::to_wstring(attempt));
            if (!StartRelaunch(target, RelaunchVerb::StartNewVersion, target))
                TellRelaunchFailed();
            ::PostQuitMessage(0);
            return true;
        }
        SupportLog(L"install: attempt " + std::to_wstring(attempt) + L" failed, " + why);
        ::Sleep(kRetryDelayMs);
    }
    TellUpdateFailedAndQuit();
    return false;
}

void RefuseSelfInstall()
{
    TellUpdateFailedAndQuit();
}
