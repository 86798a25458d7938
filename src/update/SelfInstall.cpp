#include "update/SelfInstall.h"

#include <windows.h>

#include "base/Language.h"
#include "base/Process.h"
#include "base/RelaunchCommandLine.h"
#include "framework/MessageBox.h"

namespace {
constexpr int kCopyAttempts = 3;
constexpr DWORD kCopyRetryDelayMs = 1000;
} // namespace

bool InstallSelf(const std::wstring& source, const std::wstring& target)
{
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        if (::CopyFileW(source.c_str(), target.c_str(), FALSE)) {
            RunProgram(target, BuildRelaunchCommandLine(RelaunchVerb::StartNewVersion, target));
            ::PostQuitMessage(0);
            return true;
        }
        ::Sleep(kCopyRetryDelayMs);
    }
    AfxMessageBox(theLanguage.GetText(TextId::UpdateFailed), MB_OK);
    ::PostQuitMessage(0);
    return false;
}
