#include "update/UpdateCheck.h"

#include <windows.h>

#include "base/Handle.h"
#include "base/SupportLog.h"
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

namespace {

// Writes the movie; `outcome` tells the support log its size, or which step
// failed.
bool WriteProgressMovie(std::wstring& outcome)
{
    wchar_t folder[MAX_PATH] = {};
    // A longer answer leaves the buffer empty: the movie would land in the
    // current folder.
    const DWORD length = ::GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) {
        outcome = L"no temporary folder";
        return false;
    }
    wchar_t target[MAX_PATH] = {};
    if (::_snwprintf(target, MAX_PATH - 1, L"%s%s", folder, L"ProgressBar.swf") < 0) {
        outcome = L"path too long";
        return false;
    }

    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_PROGRESS_MOVIE), L"FLASH");
    if (!resource) {
        outcome = L"no movie resource";
        return false;
    }
    CFileHandle file(::CreateFileW(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        outcome = L"file not created, error " + std::to_wstring(::GetLastError());
        return false;
    }
    HGLOBAL loaded = ::LoadResource(nullptr, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    const DWORD size = ::SizeofResource(nullptr, resource);
    if (!bytes) {
        outcome = L"movie resource not loaded";
        return false;
    }
    DWORD written = 0;
    // A short write is a failure, not a movie.
    if (!::WriteFile(file.Get(), bytes, size, &written, nullptr) || written != size) {
        outcome = L"write failed, error " + std::to_wstring(::GetLastError());
        return false;
    }
    outcome = std::to_wstring(size) + L" bytes";
    return true;
}

} // namespace

int ExtractProgressMovie()
{
    std::wstring outcome;
    const bool written = WriteProgressMovie(outcome);
    SupportLog((written ? L"progress movie: extracted, " : L"progress movie: not extracted, ") + outcome);
    return written ? 0 : -1;
}
