#include "base/Addresses.h"

#include "BuildSettings.h"

std::wstring GetSupportMovieAddress()
{
    return std::wstring(L"http://") + TARNWICK_SUPPORT_SERVER_HOST + L"/support/GetUserInfo.swf";
}

std::wstring GetPlayerDownloadPage()
{
    return TARNWICK_PLAYER_DOWNLOAD_URL;
}
