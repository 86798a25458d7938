#include "update/SelfInstall.h"

#include <windows.h>

#include "base/Language.h"
#include "base/Relaunch.h"
#include "base/RelaunchCommandLine.h"
#include "base/SupportLog.h"
#include "framework/MessageBox.h"

namespace {
constexpr int kCopyAttempts = 3;
constexpr DWORD kCopyRetryDelayMs = 1000;
} // namespace

bool InstallSelf(const std::wstring& source, const std::wstring& target)
{
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        if (::CopyFileW(source.c_str(), target.c_str(), FALSE)) {
            SupportLog(L"install: copied over the target, attempt " + std::to_wstring(attempt + 1));
            StartRelaunch(target, RelaunchVerb::StartNewVersion, target);
            ::PostQuitMessage(0);
            return true;
        }
        const DWORD error = ::GetLastError();
        SupportLog(L"install: copy attempt " + std::to_wstring(attempt + 1) + L" failed, error " +
                   std::to_wstring(error));
        ::Sleep(kCopyRetryDelayMs);
    }
    AfxMessageBox(theLanguage.GetText(TextId::UpdateFailed), MB_OK);
    ::PostQuitMessage(0);
    return false;
}

void RefuseSelfInstall()
{
    AfxMessageBox(theLanguage.GetText(TextId::UpdateFailed), MB_OK);
    ::PostQuitMessage(0);
}
