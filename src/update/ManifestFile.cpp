#include "update/ManifestFile.h"

#include <windows.h>
#include <urlmon.h>

#include <cwctype>

#include "base/SupportLog.h"
#include "update/ManifestRules.h"

namespace {

std::wstring ReadManifestValue(const std::wstring& path, const wchar_t* key)
{
    wchar_t buffer[MAX_PATH] = {};
    ::GetPrivateProfileStringW(L"update", key, L"", buffer, MAX_PATH, path.c_str());
    return buffer;
}

bool HasUpdateSection(const std::wstring& path)
{
    // The section names, each terminated, the list ended by an empty one.
    wchar_t names[4096] = {};
    const DWORD length =
        ::GetPrivateProfileSectionNamesW(names, static_cast<DWORD>(std::size(names)), path.c_str());
    for (const wchar_t* name = names; name < names + length && *name; name += wcslen(name) + 1) {
        if (::CompareStringOrdinal(name, -1, L"update", -1, TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

} // namespace

Manifest ReadManifest(const std::wstring& path)
{
    Manifest manifest;
    manifest.version = ReadManifestValue(path, L"exever");
    manifest.executableUrl = ReadManifestValue(path, L"exeurl");
    manifest.loginPage = ReadManifestValue(path, L"loginweb");
    manifest.officialSite = ReadManifestValue(path, L"offweb");
    manifest.rechargePage = ReadManifestValue(path, L"chaweb");
    manifest.customerService = ReadManifestValue(path, L"cusweb");
    manifest.forum = ReadManifestValue(path, L"bbsweb");
    manifest.noticePage = ReadManifestValue(path, L"noticeweb");
    return manifest;
}

bool FetchManifest(const std::wstring& address, const std::wstring& localManifestPath)
{
    // A failed, refused or cut-off download must not replace the copy of an
    // earlier start, which is read instead.
    const std::wstring incoming = localManifestPath + L".download";
    ::DeleteFileW(incoming.c_str());
    const HRESULT hr = ::URLDownloadToFileW(nullptr, address.c_str(), incoming.c_str(), 0, nullptr);
    const bool usable = SUCCEEDED(hr) && HasUpdateSection(incoming) &&
                        IsUsableManifestVersion(ReadManifestValue(incoming, L"exever"));
    const std::wstring where = AddressWithoutQuery(address);
    if (usable && ::MoveFileExW(incoming.c_str(), localManifestPath.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        SupportLog(L"manifest: fetched " + where);
        return true;
    }
    const DWORD moveError = usable ? ::GetLastError() : 0;
    ::DeleteFileW(incoming.c_str());
    if (FAILED(hr))
        SupportLog(L"manifest: download of " + where + L" failed, " + FormatStatusCode(hr) +
                   L"; the earlier copy is read");
    else if (!usable)
        SupportLog(L"manifest: " + where + L" is no manifest; the earlier copy is read");
    else
        SupportLog(L"manifest: the local copy could not be replaced, error " + std::to_wstring(moveError) +
                   L"; the earlier copy is read");
    return false;
}
