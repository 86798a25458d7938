#include "cleaner/CacheFolders.h"

#include <windows.h>
#include <shlobj.h>

#include "base/ClientIdentity.h"
#include "cleaner/CleanRules.h"
#include "cleaner/FolderTree.h"

std::wstring GetAppDataFolder()
{
    IMalloc* malloc = nullptr;
    if (FAILED(::SHGetMalloc(&malloc)) || !malloc)
        return {};
    std::wstring folder;
    LPITEMIDLIST location = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &location)) && location) {
        wchar_t buffer[MAX_PATH] = {};
        if (::SHGetPathFromIDListW(location, buffer))
            folder = buffer;
        malloc->Free(location);
    }
    malloc->Release();
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

void ClearFlashCache(const std::wstring& appDataFolder)
{
    // An unknown folder gives empty targets, which DeleteFolderTree refuses.
    DeleteFolderTree(BuildFlashSharedObjectsPath(appDataFolder));
    DeleteFolderTree(BuildGameFolderPath(appDataFolder, theIdentity.GetGameCode()));
}
