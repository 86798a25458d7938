/*
 * Plain string rules for the manifest: where it lives, when the running digest counts as
 * different, and which versions can stand. Both version checks settle the empty version before
 * looking at its characters.
 */
#include "update/ManifestRules.h"

#include <algorithm>
#include <cwctype>

std::wstring BuildManifestAddress(const std::wstring& updateBaseUrl, const std::wstring& publisher)
{
    return updateBaseUrl + publisher + L"/version.txt";
}

bool SameDigest(const std::wstring& a, const std::wstring& b)
{
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

bool DigestDiffers(const std::wstring& exever, const std::wstring& digest)
{
    if (exever.empty())
        return false;
    return !SameDigest(exever, digest);
}

bool IsUsableManifestVersion(const std::wstring& exever)
{
    if (exever.empty())
        return true;
    return exever.size() == 32 && std::all_of(exever.begin(), exever.end(), [](wchar_t c) {
               return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
           });
}
