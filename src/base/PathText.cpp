/*
 * Splits paths at their last backslash and decides which ones stand on their own.
 * BuildDataFolderPath passes its result through IsFullPath, which leaves UNC paths to
 * UncRootLength. A forward slash is no separator here: "C:/a" has no folder part and is not full.
 */
#include "base/PathText.h"

#include "base/ClientIdentity.h"

std::wstring FolderOfPath(const std::wstring& path)
{
    const auto slash = path.rfind(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    return folder + L'\\';
}

std::wstring FileNameOfPath(const std::wstring& path)
{
    const auto slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring BuildDataFolderPath(const std::wstring& appData)
{
    const std::wstring tail =
        L"\\Ostrabyte\\" + theIdentity.GetGameCode() + L'\\' + theIdentity.GetPublisher() + L'\\';
    const std::wstring folder = appData + tail;
    if (appData.empty() || !IsFullPath(folder) || folder.size() > kMaxPathChars)
        return {};
    return folder;
}

bool IsFullPath(const std::wstring& path)
{
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && path[2] == L'\\';
    // Two backslashes with nothing after them give 2, which names no place.
    return drive || UncRootLength(path) > 2;
}

std::size_t UncRootLength(const std::wstring& path)
{
    if (path.size() < 2 || path[0] != L'\\' || path[1] != L'\\')
        return 0;
    // \\server\share\ : past the backslash that ends the share.
    const std::size_t serverEnd = path.find(L'\\', 2);
    if (serverEnd == std::wstring::npos)
        return path.size();
    const std::size_t shareEnd = path.find(L'\\', serverEnd + 1);
    // For "\\srv\pub\a" serverEnd is 5 and shareEnd 9, so the root is 10 characters long; without
    // a backslash after the share, the whole path is root.
    return shareEnd == std::wstring::npos ? path.size() : shareEnd + 1;
}
