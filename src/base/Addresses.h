// Addresses the client opens besides the update server's: fixed paths on
// hosts that are build-time settings.
#pragma once
#include <string>

// "http://" + the support host + "/support/GetUserInfo.swf": the movie the
// login loads to collect the user data.
std::wstring GetSupportMovieAddress();

// The player maker's download page, offered when the Flash player is missing
// or too old; its path is "/go/getflash/".
std::wstring GetPlayerDownloadPage();
