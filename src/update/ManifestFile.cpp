#include "update/ManifestFile.h"

#include <windows.h>
#include <urlmon.h>

#include <cwctype>
#include <vector>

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
    // The reader cuts the list to the buffer, so the buffer grows until the
    // list fits; a file with more names than the bound is no manifest.
    constexpr std::size_t kMostUnits = 1 << 20;
    std::vector<wchar_t> names(4096);
    DWORD length = 0;
    for (;;) {
        length =
            ::GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), path.c_str());
        if (length + 2 < names.size())
            break;
        if (names.size() >= kMostUnits)
            return false;
        names.assign(names.size() * 2, L'\0');
    }
    for (const wchar_t* name = names.data(); name < names.data() + length && *name;
         name += wcslen(name) + 1) {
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

bool IsUsableManifestFile(const std::wstring& path)
{
    return HasUpdateSection(path) && IsUsableManifestVersion(ReadManifestValue(path, L"exever"));
}

bool FetchManifest(const std::wstring& address, const std::wstring& localManifestPath)
{
    // A failed, refused or cut-off download must not replace the copy of an
    // earlier start, which is read instead.
    const std::wstring incoming = localManifestPath + L".download";
    ::DeleteFileW(incoming.c_str());
    const HRESULT hr = ::URLDownloadToFileW(nullptr, address.c_str(), incoming.c_str(), 0, nullptr);
    const bool usable = SUCCEEDED(hr) && IsUsableManifestFile(incoming);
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
