#include "cleaner/FolderTree.h"

#include <windows.h>

#include "base/Handle.h"

namespace {

struct FindHandleTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::FindClose(h); }
};
using CFindHandle = UniqueHandle<FindHandleTraits>;

bool IsLink(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

bool DeleteFolderTree(const std::wstring& path)
{
    // Without a folder the pattern would list the current drive's root.
    if (path.empty())
        return false;
    // Removing a link is not safe either: under Wine, RemoveDirectory on a
    // link to an empty folder deletes the folder it points to.
    if (IsLink(::GetFileAttributesW(path.c_str())))
        return false;

    WIN32_FIND_DATAW data = {};
    CFindHandle find(::FindFirstFileW((path + L"\\*.*").c_str(), &data));
    if (!find)
        return false;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L".." || IsLink(data.dwFileAttributes))
            continue;
        const std::wstring child = path + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            DeleteFolderTree(child);
        else
            ::DeleteFileW(child.c_str());
    } while (::FindNextFileW(find.Get(), &data));
    find.Reset();

    ::RemoveDirectoryW(path.c_str());
    return true;
}
