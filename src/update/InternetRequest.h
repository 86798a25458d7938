// A WinINet request opened in steps, so that its waits are bounded before
// it is sent (the socket takes its timeouts then), with the connection it
// runs on. Shared by the manifest fetch and the executable's download.
#pragma once
#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/Handle.h"

struct InternetHandleTraits {
    using Type = HINTERNET;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type handle) noexcept { ::InternetCloseHandle(handle); }
};
using CInternetHandle = UniqueHandle<InternetHandleTraits>;

// Every wait of `handle` (connecting, sending, receiving) ends after `ms`.
void BoundWaits(HINTERNET handle, DWORD ms);

// A request with the connection it runs on; it goes before the connection.
struct CInternetRequest {
    CInternetHandle connection;
    CInternetHandle request;

    HINTERNET Get() const noexcept { return request.Get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(request); }
    void Reset() noexcept
    {
        request.Reset();
        connection.Reset();
    }
};

// Opens and sends a GET of `url` (http or https) on `session` with `flags`
// (INTERNET_FLAG_SECURE is added for https), its waits bounded by `waitMs`.
// `prepare` runs on the request before it is sent (options, headers); none
// on any failure.
template <typename Prepare>
CInternetRequest OpenInternetRequest(HINTERNET session, const std::wstring& url, DWORD flags, DWORD waitMs,
                                     Prepare prepare);

// The status code of an answer; 0 when it has none.
DWORD StatusCodeOf(HINTERNET request);

// The Content-Length header as the server wrote it, read as text (a 32-bit
// number would take 8 GB for 0). None when there is none; `malformed` is
// set when there is one that is no 64-bit decimal number.
std::optional<std::uint64_t> ContentLengthOf(HINTERNET request, bool& malformed);

// Waits (up to the request's receive bound) until bytes have arrived or the
// data has ended, then takes what has arrived, up to `size`: `read` is 0
// only at the end. A plain read returns only once its buffer is full, so a
// server that sends a byte now and then would keep it for hours.
bool ReadArrived(HINTERNET request, void* buffer, DWORD size, DWORD& read);

// What the pieces of `url` are, for the request: none unless http or https.
struct InternetTarget {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring object;
    bool secure = false;
};
std::optional<InternetTarget> CrackInternetTarget(const std::wstring& url);

template <typename Prepare>
CInternetRequest OpenInternetRequest(HINTERNET session, const std::wstring& url, DWORD flags, DWORD waitMs,
                                     Prepare prepare)
{
    const std::optional<InternetTarget> target = CrackInternetTarget(url);
    if (!target)
        return {};
    CInternetRequest opened;
    opened.connection.Reset(::InternetConnectW(session, target->host.c_str(), target->port, nullptr, nullptr,
                                               INTERNET_SERVICE_HTTP, 0, 0));
    if (!opened.connection)
        return {};
    opened.request.Reset(::HttpOpenRequestW(opened.connection.Get(), L"GET", target->object.c_str(), nullptr,
                                            nullptr, nullptr,
                                            flags | (target->secure ? INTERNET_FLAG_SECURE : 0), 0));
    if (!opened.request)
        return {};
    BoundWaits(opened.request.Get(), waitMs);
    if (!prepare(opened.request.Get()) || !::HttpSendRequestW(opened.request.Get(), nullptr, 0, nullptr, 0))
        return {};
    return opened;
}
