// What the cache cleaner decides from plain values: the confirmation word,
// which URL cache entries go, and where its two targets lie.
#pragma once
#include <string>

// True only for the whole text "yes" in any mix of capitals; blanks count.
bool IsCleanConfirmation(const std::wstring& text);

// Whether a URL cache entry is deleted: every entry that is not a cookie,
// and a cookie only when "Ostrabyte" (case-sensitive) occurs in its source
// URL somewhere after the very first position.
bool ShouldDeleteCacheEntry(bool isCookie, const std::wstring& sourceUrl);

// The Flash player's shared objects and the game's own folder under an
// application-data folder (given without a trailing backslash). Both are
// empty for an empty application-data folder: without a root the paths would
// name folders that are not ours.
std::wstring BuildFlashSharedObjectsPath(const std::wstring& appDataFolder);
std::wstring BuildGameFolderPath(const std::wstring& appDataFolder, const std::wstring& gameCode);
