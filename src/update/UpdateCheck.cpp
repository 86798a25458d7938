#include "update/UpdateCheck.h"

#include <windows.h>

#include "base/Handle.h"
#include "framework/File.h"
#include "resource.h"
#include "update/MD5Checksum.h"
#include "update/ManifestRules.h"

std::optional<std::wstring> ReadExecutableDigest(const std::wstring& path)
{
    try {
        return CMD5Checksum::GetFileMD5(path);
    } catch (const CFileException&) {
        return std::nullopt;
    }
}

bool IsUpdateNeeded(const std::wstring& exever, const std::wstring& modulePath)
{
    const std::optional<std::wstring> digest = ReadExecutableDigest(modulePath);
    if (!digest || !DigestDiffers(exever, *digest))
        return false;
    ExtractProgressMovie();
    return true;
}

int ExtractProgressMovie()
{
    wchar_t folder[MAX_PATH] = {};
    // A longer answer leaves the buffer empty: the movie would land in the
    // current folder.
    const DWORD length = ::GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH)
        return -1;
    wchar_t target[MAX_PATH] = {};
    if (::_snwprintf(target, MAX_PATH - 1, L"%s%s", folder, L"ProgressBar.swf") < 0)
        return -1;

    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_PROGRESS_MOVIE), L"FLASH");
    if (!resource)
        return -1;
    CFileHandle file(::CreateFileW(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return -1;
    HGLOBAL loaded = ::LoadResource(nullptr, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    const DWORD size = ::SizeofResource(nullptr, resource);
    if (!bytes)
        return -1;
    DWORD written = 0;
    // A short write is a failure, not a movie.
    if (!::WriteFile(file.Get(), bytes, size, &written, nullptr) || written != size)
        return -1;
    return 0;
}
