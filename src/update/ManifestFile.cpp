#include "update/ManifestFile.h"

#include <windows.h>

#include <atomic>
#include <cwctype>
#include <utility>
#include <vector>

#include "BuildSettings.h"
#include "base/ClientIdentity.h"
#include "base/Handle.h"
#include "base/RandomQuery.h"
#include "base/SupportLog.h"
#include "base/TextCodec.h"
#include "framework/WorkerThread.h"
#include "update/ManifestDownload.h"
#include "update/ManifestRules.h"
#include "update/ManifestSignature.h"

namespace {

std::wstring ReadManifestValue(const std::wstring& path, const wchar_t* key)
{
    wchar_t buffer[MAX_PATH] = {};
    ::GetPrivateProfileStringW(L"update", key, L"", buffer, MAX_PATH, path.c_str());
    return buffer;
}

bool HasUpdateSection(const std::wstring& path)
{
    // The section names, each terminated, the list ended by an empty one.
    // The reader cuts the list to the buffer, so the buffer grows until the
    // list fits; a file with more names than the bound is no manifest.
    constexpr std::size_t kMostUnits = 1 << 20;
    std::vector<wchar_t> names(4096);
    DWORD length = 0;
    for (;;) {
        length =
            ::GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), path.c_str());
        if (length + 2 < names.size())
            break;
        if (names.size() >= kMostUnits)
            return false;
        names.assign(names.size() * 2, L'\0');
    }
    for (const wchar_t* name = names.data(); name < names.data() + length && *name;
         name += wcslen(name) + 1) {
        if (::CompareStringOrdinal(name, -1, L"update", -1, TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

// A name of this fetch's own beside the local manifest: neither another
// instance nor a fetch of this one given up earlier writes to it.
std::wstring IncomingName(const std::wstring& localManifestPath)
{
    static std::atomic<unsigned> fetches{0};
    return localManifestPath + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(++fetches) + L".download";
}

struct Download {
    ManifestBody body;
    bool givenUp = false;
    const wchar_t* why = L"";
};

// Runs the download on a thread of its own and waits for it until it ends,
// nothing arrives for kManifestQuietMs, `mostMs` pass or the watch is given
// up. A download given up is let go: it holds nothing but memory, and ends
// at its next arrival or wait's end.
Download RunDownload(const std::wstring& address, const std::shared_ptr<CFetchWatch>& watch,
                     std::uint32_t mostMs)
{
    auto result = std::make_shared<ManifestBody>();
    CWorkerThread thread;
    const bool started = thread.Start([address, watch, result] {
        // Written before the completion, read only after it.
        *result = DownloadManifestBody(address, *watch);
        watch->Complete();
    });
    if (!started)
        return {{false, {}, L"no thread"}, false, L""};
    const DWORD start = ::GetTickCount();
    while (!watch->WaitForCompletion(250)) {
        const DWORD now = ::GetTickCount();
        const wchar_t* why = watch->IsGivenUp()                      ? L"no longer waited for"
                             : watch->IsQuiet(now, kManifestQuietMs) ? L"nothing received for 10 s"
                             : now - start >= mostMs                 ? L"not done in time"
                                                                     : nullptr;
        if (!why)
            continue;
        watch->GiveUp();
        thread.Detach();
        return {{}, true, why};
    }
    thread.Join();
    return {std::move(*result), false, L""};
}

// Writes a whole answer to a new file of this fetch's own.
bool WriteNewFile(const std::wstring& path, const std::string& bytes)
{
    CFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    const bool whole =
        file && (bytes.empty() || (::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                               &written, nullptr) &&
                                   written == bytes.size()));
    file.Reset();
    if (!whole)
        ::DeleteFileW(path.c_str());
    return whole;
}

// Reads a file of at most a mebibyte whole (a manifest is a few hundred
// bytes).
bool ReadSmallFile(const std::wstring& path, std::string& bytes)
{
    constexpr DWORD kMostBytes = 1 << 20;
    CFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart > kMostBytes)
        return false;
    bytes.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    return bytes.empty() ||
           (::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
            got == bytes.size());
}

// Why a downloaded manifest may not replace the local one in a build with
// keys, or empty when it may: it must verify for the address it came from,
// and must not name a release below the running build's or the one the
// earlier (verified) copy names, or an old manifest replayed would take the
// links back. The running build's is the floor even when there is no
// earlier copy (the cache cleaner deletes it).
std::wstring RefusalOfSigned(const std::wstring& incoming, const std::wstring& localManifestPath,
                             const std::wstring& address, const std::vector<PublisherKey>& keys,
                             std::uint32_t leastRelease)
{
    const CheckedManifest fetched = ReadCheckedManifest(incoming, keys, address);
    if (!fetched.manifest)
        return L"could not be verified, " + fetched.why;
    const std::uint32_t now = *ParseReleaseNumber(fetched.manifest->release);
    if (now < leastRelease)
        return L"names release " + std::to_wstring(now) + L", below this build's " +
               std::to_wstring(leastRelease);
    const CheckedManifest earlier = ReadCheckedManifest(localManifestPath, keys, address);
    if (earlier.manifest) {
        const std::uint32_t before = *ParseReleaseNumber(earlier.manifest->release);
        if (now < before)
            return L"names release " + std::to_wstring(now) + L", below the earlier copy's " +
                   std::to_wstring(before);
    }
    return {};
}

} // namespace

std::wstring ManifestAddress()
{
    return RoundTripUtf8(BuildManifestAddress(theIdentity.GetUpdateBaseUrl(), theIdentity.GetPublisher()));
}

std::wstring ManifestRequestAddress()
{
    return ManifestAddress() + MakeRandomQuery(L"?");
}

std::uint32_t GetManifestWaitMs()
{
    return TARNWICK_MANIFEST_WAIT_MS;
}

Manifest ReadManifest(const std::wstring& path)
{
    Manifest manifest;
    manifest.version = ReadManifestValue(path, L"exever");
    manifest.executableUrl = ReadManifestValue(path, L"exeurl");
    manifest.loginPage = ReadManifestValue(path, L"loginweb");
    manifest.officialSite = ReadManifestValue(path, L"offweb");
    manifest.rechargePage = ReadManifestValue(path, L"chaweb");
    manifest.customerService = ReadManifestValue(path, L"cusweb");
    manifest.forum = ReadManifestValue(path, L"bbsweb");
    manifest.noticePage = ReadManifestValue(path, L"noticeweb");
    manifest.executableSha256 = ReadManifestValue(path, L"exesha256");
    manifest.executableSize = ReadManifestValue(path, L"exesize");
    manifest.release = ReadManifestValue(path, L"release");
    manifest.signature = ReadManifestValue(path, L"signature");
    return manifest;
}

CheckedManifest ReadCheckedManifest(const std::wstring& path, const std::vector<PublisherKey>& keys,
                                    const std::wstring& address)
{
    if (keys.empty())
        return {ReadManifest(path), {}};
    std::string bytes;
    if (!ReadSmallFile(path, bytes))
        return {std::nullopt, L"it cannot be read"};
    if (std::wstring repeated = FindRepeatedEntry(bytes); !repeated.empty())
        return {std::nullopt, std::move(repeated)};
    if (!HasUpdateSection(path))
        return {std::nullopt, L"it has no update section"};
    Manifest manifest = ReadManifest(path);
    if (std::wstring malformed = DescribeMalformedSignedFields(manifest); !malformed.empty())
        return {std::nullopt, std::move(malformed)};
    if (!VerifyPublisherSignature(BuildSignedText(manifest, address), *DecodeSignature(manifest.signature),
                                  keys))
        return {std::nullopt, L"its signature is not the publisher's for this address"};
    return {std::move(manifest), {}};
}

bool IsUsableManifestFile(const std::wstring& path)
{
    return HasUpdateSection(path) && IsUsableManifestVersion(ReadManifestValue(path, L"exever"));
}

FetchResult FetchManifest(const std::wstring& address, const std::wstring& localManifestPath,
                          const std::vector<PublisherKey>& keys, std::uint32_t leastRelease)
{
    return FetchManifest(address, localManifestPath, std::make_shared<CFetchWatch>(::GetTickCount()),
                         GetManifestWaitMs(), keys, leastRelease);
}

FetchResult FetchManifest(const std::wstring& address, const std::wstring& localManifestPath,
                          const std::shared_ptr<CFetchWatch>& watch, std::uint32_t mostMs,
                          const std::vector<PublisherKey>& keys, std::uint32_t leastRelease)
{
    // A failed, refused, cut-off or given-up download must not replace the
    // copy of an earlier start, which is read instead.
    const std::wstring incoming = IncomingName(localManifestPath);
    const std::wstring where = AddressWithoutQuery(address);
    const Download download = RunDownload(address, watch, mostMs);
    if (download.givenUp) {
        SupportLog(L"manifest: download of " + where + L" given up, " + download.why +
                   L"; the earlier copy is read");
        return FetchResult::Kept;
    }
    const ManifestBody& body = download.body;
    if (!body.received) {
        SupportLog(L"manifest: download of " + where + L" failed, " + body.why +
                   L"; the earlier copy is read");
        return FetchResult::Kept;
    }
    const std::uint64_t length = body.bytes.size();
    const bool whole = IsWholeDownload(length, watch->AnnouncedLength());
    // Only a whole answer reaches the disk, and only to be checked there.
    if (whole && !WriteNewFile(incoming, body.bytes)) {
        SupportLog(L"manifest: the fetched copy could not be written, error " +
                   std::to_wstring(::GetLastError()) + L"; the earlier copy is read");
        return FetchResult::Kept;
    }
    const bool usable = whole && IsUsableManifestFile(incoming);
    if (usable && !keys.empty()) {
        if (const std::wstring refusal =
                RefusalOfSigned(incoming, localManifestPath, where, keys, leastRelease);
            !refusal.empty()) {
            ::DeleteFileW(incoming.c_str());
            SupportLog(L"manifest: " + where + L" " + refusal + L"; the earlier copy is read");
            return FetchResult::Refused;
        }
    }
    DWORD moveError = 0;
    const bool replaced = usable && watch->ReplaceUnlessGivenUp([&] {
        if (::MoveFileExW(incoming.c_str(), localManifestPath.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        moveError = ::GetLastError();
        return false;
    });
    if (replaced) {
        SupportLog(L"manifest: fetched " + where);
        return FetchResult::Replaced;
    }
    if (whole)
        ::DeleteFileW(incoming.c_str());
    if (!whole)
        SupportLog(L"manifest: " + where + L" ended after " + std::to_wstring(length) + L" of " +
                   std::to_wstring(watch->AnnouncedLength()) + L" bytes; the earlier copy is read");
    else if (!usable)
        SupportLog(L"manifest: " + where + L" is no manifest; the earlier copy is read");
    else if (moveError == 0)
        SupportLog(L"manifest: " + where + L" came after the start gave up on it; the earlier copy is read");
    else
        SupportLog(L"manifest: the local copy could not be replaced, error " + std::to_wstring(moveError) +
                   L"; the earlier copy is read");
    return FetchResult::Kept;
}
