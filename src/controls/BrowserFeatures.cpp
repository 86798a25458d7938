#include "controls/BrowserFeatures.h"

#include <windows.h>
#include <urlmon.h>

#include <string>

#include "base/SupportLog.h"
#include "base/SupportLogLine.h"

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
        const HRESULT hr = ::CoInternetSetFeatureEnabled(f.feature, SET_FEATURE_ON_PROCESS, TRUE);
        if (FAILED(hr)) {
            const std::wstring line =
                std::wstring(L"browser: feature control ") + f.name + L" not set, " + FormatStatusCode(hr);
            SupportLog(line);
            ::OutputDebugStringW((line + L"\n").c_str());
        }
    }
}
