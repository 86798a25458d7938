#include "cleaner/CacheFolders.h"

#include "base/ClientIdentity.h"
#include "base/Paths.h"
#include "cleaner/CleanRules.h"
#include "cleaner/FolderTree.h"

std::wstring GetAppDataFolder()
{
    // The same folder the data folder is made in, so the game folder the
    // cleaner deletes is the one that holds it.
    return GetRoamingAppDataFolder();
}

void ClearFlashCache(const std::wstring& appDataFolder)
{
    // An unknown folder gives empty targets, which DeleteFolderTree refuses.
    DeleteFolderTree(BuildFlashSharedObjectsPath(appDataFolder));
    DeleteFolderTree(BuildGameFolderPath(appDataFolder, theIdentity.GetGameCode()));
}
