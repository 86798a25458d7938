#include "update/ManifestRules.h"

#include <algorithm>
#include <cwctype>

std::wstring BuildManifestAddress(const std::wstring& updateBaseUrl, const std::wstring& publisher)
{
    return updateBaseUrl + publisher + L"/version.txt";
}

bool DigestDiffers(const std::wstring& exever, const std::wstring& digest)
{
    if (exever.empty())
        return false;
    const bool same = exever.size() == digest.size() &&
                      std::equal(exever.begin(), exever.end(), digest.begin(),
                                 [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
    return !same;
}

bool IsUsableManifestVersion(const std::wstring& exever)
{
    if (exever.empty())
        return true;
    return exever.size() == 32 && std::all_of(exever.begin(), exever.end(), [](wchar_t c) {
               return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
           });
}
