/*
 * Asks Windows for the shell folders and the executable's path, and makes the data folder's
 * missing levels each time that folder is requested.
 */
#include "app/Paths.h"

#include <windows.h>
#include <shlobj.h>

#include "app/PathText.h"

namespace {

// The path of a shell special folder through the shell allocator; empty on
// any failure.
std::wstring GetSpecialFolderPath(int csidl)
{
    IMalloc* malloc = nullptr;
    if (FAILED(::SHGetMalloc(&malloc)) || !malloc)
        return {};
    std::wstring result;
    LPITEMIDLIST items = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, csidl, &items)) && items) {
        wchar_t buffer[MAX_PATH] = {};
        if (::SHGetPathFromIDListW(items, buffer))
            result = buffer;
        // The shell allocated the item list, so its allocator must free it, even when the
        // conversion to a path failed.
        malloc->Free(items);
    }
    malloc->Release();
    return result;
}

} // namespace

std::wstring GetDataFolder()
{
    const std::wstring path = BuildDataFolderPath(GetSpecialFolderPath(CSIDL_APPDATA));
    CreateFolderChain(path);
    return path;
}

int CreateFolderChain(const std::wstring& path)
{
    if (path.size() > kMaxPathChars)
        return -1;
    std::size_t p = 0;
    while (p < path.size()) {
        const std::size_t slash = path.find(L'\\', p);
        if (slash == std::wstring::npos)
            break;
        // A leading backslash has no level before it. For "C:\a\b\" the loop tries "C:", "C:\a"
        // and "C:\a\b"; text after the last backslash is never created.
        if (slash > 0) {
            const std::wstring level = path.substr(0, slash);
            if (::GetFileAttributesW(level.c_str()) == INVALID_FILE_ATTRIBUTES &&
                !::CreateDirectoryW(level.c_str(), nullptr))
                return -1;
        }
        p = slash + 1;
    }
    return 0;
}

std::wstring GetModulePath()
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // A failed call returns 0 and gives an empty path; a truncated one returns the buffer size,
    // MAX_PATH.
    return std::wstring(buffer, length < MAX_PATH ? length : MAX_PATH);
}

std::wstring GetDesktopFolder()
{
    return GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY);
}
