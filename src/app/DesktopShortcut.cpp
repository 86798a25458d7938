#include "app/DesktopShortcut.h"

#include <windows.h>
#include <shlobj.h>

#include "base/ClientIdentity.h"
#include "base/Language.h"
#include "base/PathText.h"
#include "base/Paths.h"
#include "base/ComPtr.h"

int CreateDesktopShortcut(const std::wstring& modulePath)
{
    const std::wstring exeFolder = FolderOfPath(modulePath);
    const std::wstring desktopFolder = GetDesktopFolder();
    // Without a desktop folder the link would land in the root of the drive.
    if (desktopFolder.empty())
        return 0;
    const std::wstring desktop = desktopFolder + L'\\';
    if (exeFolder == desktop)
        return 0;

    const std::wstring name = theIdentity.GetPublisher() + theLanguage.GetText(TextId::GameName);
    // A copy in the data folder is a downloaded version about to install itself.
    if (exeFolder == GetDataFolder())
        return 0;

    const std::wstring linkPath = desktop + name + L".lnk";
    if (::GetFileAttributesW(linkPath.c_str()) != INVALID_FILE_ATTRIBUTES)
        ::DeleteFileW(linkPath.c_str());

    ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  link.PutVoid())) ||
        !link)
        return 0;
    link->SetPath(modulePath.c_str());
    link->SetWorkingDirectory(exeFolder.c_str());
    link->SetDescription(theLanguage.GetText(TextId::GameClient).c_str());

    ComPtr<IPersistFile> file;
    if (FAILED(link.As(IID_IPersistFile, file)) || !file)
        return 0;
    file->Save(linkPath.c_str(), TRUE);
    return 1;
}
