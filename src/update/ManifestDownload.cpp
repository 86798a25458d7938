#include "update/ManifestDownload.h"

#include <windows.h>
#include <wininet.h>

#include <vector>

#include "update/InternetRequest.h"
#include "update/ManifestFile.h"

namespace {

// The newest copy from the server, never one from a cache, and none kept.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_COOKIES;

// Web servers compress text for clients that take it; the system decodes it.
bool AcceptCompressed(HINTERNET request)
{
    BOOL decode = TRUE;
    if (!::InternetSetOptionW(request, INTERNET_OPTION_HTTP_DECODING, &decode, sizeof(decode)))
        return true; // a plain answer still comes
    return ::HttpAddRequestHeadersW(request, L"Accept-Encoding: gzip, deflate\r\n", static_cast<DWORD>(-1),
                                    HTTP_ADDREQ_FLAG_ADD_IF_NEW);
}

bool SaysEncoded(HINTERNET request)
{
    DWORD size = 0;
    ::HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
    if (size == 0)
        return false;
    std::vector<wchar_t> headers(size / sizeof(wchar_t) + 1);
    if (!::HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, headers.data(), &size, nullptr))
        return false;
    return HeadersSayEncoded(headers.data());
}

ManifestBody Failed(std::wstring why)
{
    return {false, {}, std::move(why)};
}

} // namespace

ManifestBody DownloadManifestBody(const std::wstring& address, CFetchWatch& watch)
{
    // Preconfigured: the system's proxy settings and scripts apply, as to
    // the browser.
    CInternetHandle session(::InternetOpenW(L"Tarnwick", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session)
        return Failed(L"no session, error " + std::to_wstring(::GetLastError()));
    BoundWaits(session.Get(), kManifestQuietMs);
    const CInternetRequest request =
        OpenInternetRequest(session.Get(), address, kRequestFlags, kManifestQuietMs, AcceptCompressed);
    if (!request)
        return Failed(L"no answer, error " + std::to_wstring(::GetLastError()));
    const DWORD status = StatusCodeOf(request.Get());
    if (status < 200 || status >= 300)
        return Failed(L"status " + std::to_wstring(status));
    if (SaysEncoded(request.Get()))
        watch.BodyIsEncoded();
    bool malformed = false;
    const std::uint64_t announced = ContentLengthOf(request.Get(), malformed).value_or(0);
    if (malformed)
        return Failed(L"its length is no number");

    ManifestBody body;
    std::vector<char> buffer(16384);
    for (;;) {
        // Each arrival as it comes, so that the watch hears of each.
        DWORD read = 0;
        if (!ReadArrived(request.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), read))
            return Failed(L"read failed, error " + std::to_wstring(::GetLastError()));
        if (!watch.Notify(::GetTickCount(), read != 0, announced))
            return Failed(L"no longer waited for");
        if (read == 0)
            break;
        // Counted decoded: a small compressed answer that unpacks to more
        // is caught as soon as it has.
        if (body.bytes.size() + read > kManifestMostBytes)
            return Failed(L"more than " + std::to_wstring(kManifestMostBytes) + L" bytes");
        body.bytes.append(buffer.data(), read);
    }
    body.received = true;
    return body;
}
