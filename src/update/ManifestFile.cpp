#include "update/ManifestFile.h"

#include <windows.h>
#include <urlmon.h>

#include <atomic>
#include <cwctype>
#include <utility>
#include <vector>

#include "BuildSettings.h"
#include "base/ClientIdentity.h"
#include "base/ComPtr.h"
#include "base/Handle.h"
#include "base/RandomQuery.h"
#include "base/SupportLog.h"
#include "base/TextCodec.h"
#include "framework/ComApartment.h"
#include "framework/WorkerThread.h"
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

// Tells the watch of every notification of the download, and stops it by
// E_ABORT once the watch is given up.
class CBindWatch final : public IBindStatusCallback, public IHttpNegotiate {
public:
    explicit CBindWatch(std::shared_ptr<CFetchWatch> watch) : m_watch(std::move(watch)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IBindStatusCallback) {
            *object = static_cast<IBindStatusCallback*>(this);
            AddRef();
            return S_OK;
        }
        if (riid == IID_IHttpNegotiate) {
            *object = static_cast<IHttpNegotiate*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG, ULONG progressMax, ULONG status, LPCWSTR) override
    {
        // The data notifications carry the announced length (0: none).
        const bool withData = status == BINDSTATUS_BEGINDOWNLOADDATA ||
                              status == BINDSTATUS_DOWNLOADINGDATA || status == BINDSTATUS_ENDDOWNLOADDATA;
        return m_watch->Notify(::GetTickCount(), withData, progressMax) ? S_OK : E_ABORT;
    }
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* flags, BINDINFO*) override
    {
        if (!flags)
            return E_POINTER;
        // The newest copy, never one from the cache.
        *flags = BINDF_GETNEWESTVERSION;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additional) override
    {
        if (additional)
            *additional = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnResponse(DWORD, LPCWSTR headers, LPCWSTR, LPWSTR* additional) override
    {
        if (additional)
            *additional = nullptr;
        // A compressed answer announces the compressed length; the file is
        // written decoded.
        if (HeadersSayEncoded(headers))
            m_watch->BodyIsEncoded();
        return S_OK;
    }

private:
    std::atomic<ULONG> m_refs{1};
    std::shared_ptr<CFetchWatch> m_watch;
};

// A name of this fetch's own beside the local manifest: neither another
// instance nor a fetch of this one given up earlier writes to it.
std::wstring IncomingName(const std::wstring& localManifestPath)
{
    static std::atomic<unsigned> fetches{0};
    return localManifestPath + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(++fetches) + L".download";
}

std::uint64_t FileLength(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

struct Download {
    HRESULT hr = E_ABORT;
    bool givenUp = false;
    const wchar_t* why = L"";
};

// Runs the download on a thread of its own and waits for it until it ends,
// nothing arrives for kManifestQuietMs, `mostMs` pass or the watch is given
// up. A download given up is let go: the thread deletes its file when the
// download returns, whenever that is.
Download RunDownload(const std::wstring& address, const std::wstring& incoming,
                     const std::shared_ptr<CFetchWatch>& watch, std::uint32_t mostMs)
{
    auto result = std::make_shared<std::atomic<HRESULT>>(E_ABORT);
    CWorkerThread thread;
    const bool started = thread.Start([address, incoming, watch, result] {
        const ComApartment apartment;
        ComPtr<IBindStatusCallback> callback(new CBindWatch(watch));
        const HRESULT hr =
            ::URLDownloadToFileW(nullptr, address.c_str(), incoming.c_str(), 0, callback.Get());
        result->store(hr);
        if (!watch->Complete())
            ::DeleteFileW(incoming.c_str());
    });
    if (!started)
        return {E_FAIL, false, L""};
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
        // Done just before the give-up: the thread left the file to us.
        if (watch->IsComplete())
            ::DeleteFileW(incoming.c_str());
        return {E_ABORT, true, why};
    }
    thread.Join();
    return {result->load(), false, L""};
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
    const Download download = RunDownload(address, incoming, watch, mostMs);
    if (download.givenUp) {
        SupportLog(L"manifest: download of " + where + L" given up, " + download.why +
                   L"; the earlier copy is read");
        return FetchResult::Kept;
    }
    const HRESULT hr = download.hr;
    const std::uint64_t length = SUCCEEDED(hr) ? FileLength(incoming) : 0;
    const bool whole = SUCCEEDED(hr) && IsWholeDownload(length, watch->AnnouncedLength());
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
    ::DeleteFileW(incoming.c_str());
    if (FAILED(hr))
        SupportLog(L"manifest: download of " + where + L" failed, " + FormatStatusCode(hr) +
                   L"; the earlier copy is read");
    else if (!whole)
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
