/*
 * Puts together addresses from build-time settings; only the support movie's is composed, from
 * parts passed in as arguments.
 */
#include "base/Addresses.h"

#include "BuildSettings.h"

std::wstring SupportMovieAddress(const std::wstring& updateOrigin, const std::wstring& supportHost)
{
    const std::size_t end = updateOrigin.find(L"://");
    std::wstring scheme = end == std::wstring::npos || end == 0 ? L"https" : updateOrigin.substr(0, end);
    for (wchar_t& c : scheme)
        c = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    return scheme + L"://" + supportHost + L"/support/GetUserInfo.swf";
}

std::wstring GetSupportMovieAddress()
{
    return SupportMovieAddress(TARNWICK_UPDATE_SERVER_ORIGIN, TARNWICK_SUPPORT_SERVER_HOST);
}

std::wstring GetPlayerDownloadPage()
{
    return TARNWICK_PLAYER_DOWNLOAD_URL;
}

std::wstring GetLoginAllowedHosts()
{
    return TARNWICK_LOGIN_ALLOWED_HOSTS;
}
