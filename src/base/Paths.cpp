#include "base/Paths.h"

#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>

#include "base/PathText.h"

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
        malloc->Free(items);
    }
    malloc->Release();
    return result;
}

} // namespace

std::wstring GetRoamingAppDataFolder()
{
    // This user's own folder or none: nothing here may fall back to a
    // folder that other users can write.
    PWSTR path = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &path);
    std::wstring folder;
    if (SUCCEEDED(hr) && path)
        folder = path;
    ::CoTaskMemFree(path);
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    if (!IsFullPath(folder + L'\\'))
        return {};
    return folder;
}

std::wstring GetDataFolder()
{
    const std::wstring path = GetDataFolderPath();
    if (!path.empty())
        CreateFolderChain(path);
    return path;
}

std::wstring GetDataFolderPath()
{
    return BuildDataFolderPath(GetRoamingAppDataFolder());
}

int CreateFolderChain(const std::wstring& path)
{
    if (path.size() > kMaxPathChars)
        return -1;
    // The server and share of a UNC path are its root: they cannot be
    // created, only the folders below them.
    std::size_t p = UncRootLength(path);
    while (p < path.size()) {
        const std::size_t slash = path.find(L'\\', p);
        if (slash == std::wstring::npos)
            break;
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
    // A path that fills the buffer has been cut short (and may carry the
    // terminator in its last unit): ask again with more room.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetDesktopFolder()
{
    return GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY);
}
