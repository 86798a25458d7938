/*
 * Digests executables for comparison with a manifest, and reads two resources built into the
 * running program: the progress movie, which is written to the temporary folder, and the release
 * number. Failures come back as an empty optional, an empty path, -1 or 0, and the movie's outcome
 * also goes to the support log.
 */
#include "update/UpdateCheck.h"

#include <windows.h>

#include <vector>

#include "base/Handle.h"
#include "base/SupportLog.h"
#include "framework/File.h"
#include "resource.h"
#include "update/MD5Checksum.h"
#include "update/Sha256.h"

// Only file exceptions turn into none; anything else thrown passes through to the caller.
std::optional<std::wstring> ReadExecutableDigest(const std::wstring& path)
{
    try {
        return CMD5Checksum::GetFileMD5(path);
    } catch (const CFileException&) {
        return std::nullopt;
    }
}

std::optional<HeldDigest> HoldAndDigest(const std::wstring& path)
{
    try {
        // Reading shared, writing and deleting denied (CFile shares nothing
        // else with shareDenyWrite).
        HeldDigest held{CFile(path, CFile::modeRead | CFile::shareDenyWrite), {}, {}, 0};
        CMD5Checksum md5;
        CSha256 sha256;
        std::vector<unsigned char> buffer(64 * 1024);
        // Each piece read feeds both hashes and the size, so all three describe the same bytes. An
        // empty file is no failure: the loop ends at once with size 0 and the digests of no bytes.
        for (;;) {
            const std::size_t got = held.file.Read(buffer.data(), buffer.size());
            if (got == 0)
                break;
            md5.MD5Update(buffer.data(), got);
            if (!sha256.Update(buffer.data(), got))
                return std::nullopt;
            held.size += got;
        }
        unsigned char digest[CMD5Checksum::kDigestSize];
        md5.MD5Final(digest);
        const auto sha = sha256.Finish();
        if (!sha)
            return std::nullopt;
        held.digest = CMD5Checksum::FormatDigest(digest);
        held.sha256 = CSha256::Format(*sha);
        return held;
    } catch (const CFileException&) {
        return std::nullopt;
    }
}

std::wstring ProgressMoviePath()
{
    wchar_t folder[MAX_PATH] = {};
    // A longer answer leaves the buffer empty.
    const DWORD length = ::GetTempPathW(MAX_PATH, folder);
    // On success the length leaves out the terminator; for a buffer too small it is the size
    // needed, so 260 or more means no folder was written.
    if (length == 0 || length >= MAX_PATH)
        return {};
    // The folder already ends in a backslash. The name adds 15 characters, so a folder of 244
    // gives 259 and passes, while one of 245 gives 260 and is refused.
    std::wstring path = std::wstring(folder, length) + L"ProgressBar.swf";
    // At most MAX_PATH - 1 characters: a MAX_PATH buffer holds it.
    if (path.size() > MAX_PATH - 1)
        return {};
    return path;
}

namespace {

// Writes the movie; `outcome` tells the support log its size, or which step
// failed.
bool WriteProgressMovie(std::wstring& outcome)
{
    const std::wstring target = ProgressMoviePath();
    if (target.empty()) {
        outcome = L"no temporary folder";
        return false;
    }

    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_PROGRESS_MOVIE), L"FLASH");
    if (!resource) {
        outcome = L"no movie resource";
        return false;
    }
    // CREATE_ALWAYS empties a movie left by an earlier run, so the path and the resource are
    // settled before this point.
    CFileHandle file(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        outcome = L"file not created, error " + std::to_wstring(::GetLastError());
        return false;
    }
    // Resource memory belongs to the loaded module, so nothing here has to free it.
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

std::uint32_t OwnReleaseNumber()
{
    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_RELEASE_NUMBER), RT_RCDATA);
    // Any size but four bytes counts as no number, which also keeps the reads below inside the
    // resource.
    if (!resource || ::SizeofResource(nullptr, resource) != 4)
        return 0;
    HGLOBAL loaded = ::LoadResource(nullptr, resource);
    // Bytes 2A 01 00 00 give 0x12A, that is 298. Each byte is widened to unsigned before its
    // shift, as a top byte of 0x80 or more would not fit a signed int.
    const auto* bytes = loaded ? static_cast<const unsigned char*>(::LockResource(loaded)) : nullptr;
    if (!bytes)
        return 0;
    // Little-endian, whatever the compiler's packing of the script.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}
