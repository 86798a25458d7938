/*
 * Prepares the process and the user's registry for hosting the browser control. One function
 * switches on a table of feature controls for this process only; the other stores the document
 * mode under this executable's name. Both carry on after a failure and report it through the same
 * logger, which takes an HRESULT.
 */
#include "controls/BrowserFeatures.h"

#include <windows.h>
#include <urlmon.h>

#include <string>

#include "base/Handle.h"
#include "base/PathText.h"
#include "base/Paths.h"
#include "base/SupportLog.h"
#include "base/SupportLogLine.h"

namespace {

const wchar_t kEmulationKey[] = L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                                L"FEATURE_BROWSER_EMULATION";

// The line goes to the support log and, with a line break added, to the debugger.
void LogFeatureFailure(const std::wstring& what, HRESULT hr)
{
    const std::wstring line = L"browser: " + what + L" not set, " + FormatStatusCode(hr);
    SupportLog(line);
    ::OutputDebugStringW((line + L"\n").c_str());
}

} // namespace

void HardenBrowserFeatures()
{
    static const struct {
        INTERNETFEATURELIST feature;
        const wchar_t* name;
    } features[] = {
        {FEATURE_ZONE_ELEVATION, L"zone elevation"},
        {FEATURE_RESTRICT_ACTIVEXINSTALL, L"ActiveX install"},
        {FEATURE_RESTRICT_FILEDOWNLOAD, L"file download"},
        {FEATURE_WINDOW_RESTRICTIONS, L"window restrictions"},
    };
    for (const auto& f : features) {
        // Each feature is set by itself, so one failure does not keep the later ones from being
        // tried.
        const HRESULT hr = ::CoInternetSetFeatureEnabled(f.feature, SET_FEATURE_ON_PROCESS, TRUE);
        if (FAILED(hr))
            LogFeatureFailure(std::wstring(L"feature control ") + f.name, hr);
    }
}

void SetBrowserDocumentMode()
{
    const std::wstring name = FileNameOfPath(GetModulePath());
    if (name.empty())
        return;
    DWORD current = 0;
    DWORD size = sizeof(current);
    // A missing value, one of another type or one with a different number all fail this test and
    // lead to the write below.
    if (::RegGetValueW(HKEY_CURRENT_USER, kEmulationKey, name.c_str(), RRF_RT_REG_DWORD, nullptr, &current,
                       &size) == ERROR_SUCCESS &&
        current == kBrowserEmulationMode)
        return;

    CRegKey key;
    // Opens the key if it exists and creates it otherwise, asking only for the right to set
    // values.
    LONG status = ::RegCreateKeyExW(HKEY_CURRENT_USER, kEmulationKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_SET_VALUE, nullptr, key.Put(), nullptr);
    if (status == ERROR_SUCCESS) {
        const DWORD mode = kBrowserEmulationMode;
        status = ::RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode),
                                  sizeof(mode));
    }
    // Holds the failure of whichever step failed, as the write runs only after the key was opened.
    // Registry calls return Win32 codes, hence the conversion for the logger.
    if (status != ERROR_SUCCESS)
        LogFeatureFailure(L"document mode", HRESULT_FROM_WIN32(static_cast<DWORD>(status)));
}
