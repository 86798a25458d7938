/*
 * Holds the cleaner's decisions as functions of their arguments alone, with no window or file
 * access, so the dialog and the deleting code only act on the results.
 */
#include "cleaner/CleanRules.h"

namespace {

// Folds A to Z only and passes other characters through, so the result does not depend on the
// locale.
wchar_t AsciiLower(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

} // namespace

bool IsCleanConfirmation(const std::wstring& text)
{
    static const std::wstring kWord = L"yes";
    if (text.size() != kWord.size())
        return false;
    for (std::size_t i = 0; i < kWord.size(); ++i) {
        // Only the typed side is folded, so kWord has to stay in lower case.
        if (AsciiLower(text[i]) != kWord[i])
            return false;
    }
    return true;
}

bool ShouldDeleteCacheEntry(bool isCookie, const std::wstring& sourceUrl)
{
    if (!isCookie)
        return true;
    // A cookie's source URL is "Cookie:user@host/path": the game's cookies
    // name the publisher in the host, never at the start.
    return sourceUrl.find(L"Ostrabyte", 1) != std::wstring::npos;
}

std::wstring BuildFlashSharedObjectsPath(const std::wstring& appDataFolder)
{
    if (appDataFolder.empty())
        return {};
    return appDataFolder + L"\\Macromedia\\Flash Player\\#SharedObjects";
}

std::wstring BuildGameFolderPath(const std::wstring& appDataFolder, const std::wstring& gameCode)
{
    if (appDataFolder.empty())
        return {};
    return appDataFolder + L"\\Ostrabyte\\" + gameCode;
}
