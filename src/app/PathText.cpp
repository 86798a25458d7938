/*
 * Builds folder paths as text alone, each ending in a backslash.
 */
#include "app/PathText.h"

#include "app/Agent.h"

std::wstring FolderOfPath(const std::wstring& path)
{
    const auto slash = path.rfind(L'\\');
    // Without a backslash in it, "a.exe" yields just "\".
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    return folder + L'\\';
}

std::wstring BuildDataFolderPath(const std::wstring& appData)
{
    const std::wstring tail =
        L"\\Ostrabyte\\" + theAgent.GetGameCode() + L'\\' + theAgent.GetPublisher() + L'\\';
    // Too long a sum drops appData whole and returns only the tail.
    if (appData.size() + tail.size() > kMaxPathChars)
        return tail;
    return appData + tail;
}
