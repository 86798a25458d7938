#include "update/DownloadWorker.h"

#include <windows.h>
#include <wininet.h>

#include <vector>

#include "base/Handle.h"
#include "base/SupportLog.h"
#include "update/DownloadReadSize.h"
#include "update/DownloadSession.h"

namespace {

constexpr DWORD kRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;

struct InternetHandleTraits {
    using Type = HINTERNET;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type handle) noexcept { ::InternetCloseHandle(handle); }
};
using CInternetHandle = UniqueHandle<InternetHandleTraits>;

// A server that goes quiet ends the wait on it after kDownloadStallMs,
// whether it is connecting, answering or in the middle of the body.
void BoundWaits(HINTERNET handle)
{
    DWORD ms = kDownloadStallMs;
    for (const DWORD option :
         {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
        ::InternetSetOptionW(handle, option, &ms, sizeof(ms));
}

// A request with the connection it runs on; it goes before the connection.
struct Request {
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

// Opened in steps rather than in one call, so that the waits are bounded
// before the request is sent: the socket takes its timeouts then.
Request OpenRequest(HINTERNET session, const std::wstring& url)
{
    wchar_t host[INTERNET_MAX_HOST_NAME_LENGTH] = {};
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host;
    parts.dwHostNameLength = INTERNET_MAX_HOST_NAME_LENGTH;
    parts.dwUrlPathLength = 1; // pointers into `url`
    parts.dwExtraInfoLength = 1;
    if (!::InternetCrackUrlW(url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
        return {};
    const std::wstring object = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                                std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    Request opened;
    opened.connection.Reset(
        ::InternetConnectW(session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!opened.connection)
        return {};
    const DWORD flags = kRequestFlags | (parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
    opened.request.Reset(::HttpOpenRequestW(opened.connection.Get(), L"GET",
                                            object.empty() ? L"/" : object.c_str(), nullptr, nullptr, nullptr,
                                            flags, 0));
    if (!opened.request)
        return {};
    BoundWaits(opened.request.Get());
    if (!::HttpSendRequestW(opened.request.Get(), nullptr, 0, nullptr, 0))
        return {};
    return opened;
}

std::uint64_t ContentLength(HINTERNET request)
{
    DWORD length = 0;
    DWORD size = sizeof(length);
    if (!::HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size,
                          nullptr))
        return 0;
    return length;
}

// An error page is not the executable: only a 2xx answer is downloaded.
bool IsSuccessStatus(HINTERNET request)
{
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return false;
    return status >= 200 && status < 300;
}

bool StartFileOver(HANDLE file)
{
    LARGE_INTEGER zero = {};
    return ::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

const wchar_t* EndName(DownloadEndKind kind)
{
    switch (kind) {
    case DownloadEndKind::Completed:
        return L"completed";
    case DownloadEndKind::ShortBody:
        return L"short body";
    case DownloadEndKind::NoConnection:
        return L"no connection";
    case DownloadEndKind::ServerRefused:
        return L"refused by the server";
    case DownloadEndKind::ReadFailed:
        return L"read failed";
    case DownloadEndKind::NetworkBusy:
        return L"network busy";
    case DownloadEndKind::FileFailed:
        return L"file not written";
    case DownloadEndKind::Stalled:
        return L"nothing received for 30 s";
    }
    return L"unknown";
}

void LogEnd(DownloadEndKind kind, std::uint64_t received, std::uint64_t length)
{
    SupportLog(std::wstring(L"download: ") + EndName(kind) + L", " + std::to_wstring(received) + L" of " +
               (length ? std::to_wstring(length) : std::wstring(L"unknown")) + L" bytes");
}

int End(IDownloadObserver& observer, DownloadEndKind kind, std::uint64_t received, std::uint64_t length)
{
    LogEnd(kind, received, length);
    observer.OnDownloadEnd({kind, received, length});
    return kind == DownloadEndKind::Completed ? 0 : -1;
}

} // namespace

int DownloadThreadProc(const DownloadJob& job, IDownloadObserver& observer)
{
    SupportLog(L"download: start " + AddressWithoutQuery(job.strUrl));
    DWORD state = 0;
    ::InternetGetConnectedState(&state, 0);
    const DWORD access =
        ChooseSessionAccess((state & INTERNET_CONNECTION_PROXY) != 0) == SessionAccess::SystemSettings
            ? INTERNET_OPEN_TYPE_PRECONFIG
            : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY;
    CInternetHandle session(::InternetOpenW(L"TarnwickDownload", access, nullptr, nullptr, 0));
    if (!session)
        return End(observer, DownloadEndKind::NoConnection, 0, 0);
    BoundWaits(session.Get());
    Request request = OpenRequest(session.Get(), job.strUrl);
    if (!request)
        return End(observer, DownloadEndKind::NoConnection, 0, 0);
    if (!IsSuccessStatus(request.Get()))
        return End(observer, DownloadEndKind::ServerRefused, 0, 0);

    CFileHandle file(::CreateFileW(job.strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return End(observer, DownloadEndKind::FileFailed, 0, 0);

    std::uint64_t length = ContentLength(request.Get());
    std::uint64_t received = 0;
    std::uint32_t elapsedMs = 10;
    int percent = 0;
    bool reopened = false;
    const DWORD start = ::GetTickCount();
    std::uint32_t readSize = download_read::kMinBytes;
    std::vector<unsigned char> buffer(readSize);

    for (;;) {
        DWORD read = 0;
        const DWORD readStart = ::GetTickCount();
        const bool readOk = ::InternetReadFile(request.Get(), buffer.data(), readSize, &read);
        const DWORD readError = readOk ? 0 : ::GetLastError();
        const std::uint32_t readMs = ::GetTickCount() - readStart;
        // A server that has gone quiet is not asked again: the player hears
        // of it now and may retry. (Wine ends the wait with another code,
        // so the time the read took tells as well.)
        if (!readOk && (readError == ERROR_INTERNET_TIMEOUT || readMs + 1000 >= kDownloadStallMs))
            return End(observer, DownloadEndKind::Stalled, received, length);
        // A body that ends before its announced length was cut off: that is
        // a failed read too, whatever the connection's way of ending.
        if (!readOk || (read == 0 && length != 0 && received < length)) {
            // One more try from the first byte: the file and the counters
            // start over, so no byte of the first answer stays in front.
            if (reopened)
                return End(observer, readOk ? DownloadEndKind::ShortBody : DownloadEndKind::ReadFailed,
                           received, length);
            reopened = true;
            SupportLog(L"download: cut off after " + std::to_wstring(received) + L" bytes, opening again");
            request.Reset();
            request = OpenRequest(session.Get(), job.strUrl);
            if (!request || !IsSuccessStatus(request.Get()))
                return End(observer, DownloadEndKind::ReadFailed, received, length);
            if (!StartFileOver(file.Get()))
                return End(observer, DownloadEndKind::FileFailed, received, length);
            length = ContentLength(request.Get());
            received = 0;
            percent = 0;
            readSize = download_read::kMinBytes;
            read = 0;
            if (!::InternetReadFile(request.Get(), buffer.data(), readSize, &read))
                return End(observer, DownloadEndKind::NetworkBusy, received, length);
            if (read == 0 && length != 0)
                return End(observer, DownloadEndKind::NetworkBusy, received, length);
        }
        if (read == 0) {
            file.Reset();
            return End(observer, DownloadEndKind::Completed, received, length);
        }
        DWORD written = 0;
        if (!::WriteFile(file.Get(), buffer.data(), read, &written, nullptr) || written != read)
            return End(observer, DownloadEndKind::FileFailed, received, length);
        received += read;

        const DownloadProgress progress = MakeDownloadProgress(received, length, elapsedMs, percent);
        percent = progress.nPercent;
        if (percent >= 100) {
            // The file is whole on disk before anyone hears of 100 %.
            file.Reset();
            request.Reset();
            session.Reset();
            // Logged before the report that starts the hand-over, so the log
            // reads in the order things happened.
            LogEnd(DownloadEndKind::Completed, received, length);
            observer.OnDownloadProgress(progress);
            observer.OnDownloadEnd({DownloadEndKind::Completed, received, length});
            return 0;
        }
        observer.OnDownloadProgress(progress);
        elapsedMs = ::GetTickCount() - start;
        if (elapsedMs == 0)
            elapsedMs = 10;
        readSize = NextReadSize(readSize, length, readMs);
        if (buffer.size() < readSize)
            buffer.resize(readSize);
    }
}
