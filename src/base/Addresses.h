// Addresses the client opens besides the update server's: fixed paths on
// hosts that are build-time settings.
#pragma once
#include <string>

// The movie the login loads to collect the user data: the update server's
// scheme + "://" + the support host + "/support/GetUserInfo.swf". The movie
// is code the player runs, so it comes over https wherever the updates do.
std::wstring GetSupportMovieAddress();
// The same for a given origin and host; an origin without a scheme counts
// as https.
std::wstring SupportMovieAddress(const std::wstring& updateOrigin, const std::wstring& supportHost);

// The player maker's download page, offered when the Flash player is missing
// or too old; its path is "/go/getflash/".
std::wstring GetPlayerDownloadPage();

// Hosts besides the login address's whose pages may end the login (the
// build-time list, as written; empty in the shipped build).
std::wstring GetLoginAllowedHosts();
