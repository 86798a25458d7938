// The cache cleaner's folders: the Flash player's shared objects and the
// game's own folder (which holds the client's data folder), both under the
// user's roaming application-data folder.
#pragma once
#include <string>

// The user's roaming application-data folder without a trailing backslash;
// empty when this user has none (see GetRoamingAppDataFolder).
std::wstring GetAppDataFolder();

// Deletes the Flash shared objects and then the game folder under
// `appDataFolder`. Deletes nothing when it is empty.
void ClearFlashCache(const std::wstring& appDataFolder);
