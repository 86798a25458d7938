#include "update/DownloadWorker.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <vector>

#include "base/Handle.h"
#include "base/SupportLog.h"
#include "update/DownloadReadSize.h"
#include "update/DownloadSession.h"
#include "update/InternetRequest.h"
#include "update/RateWindow.h"

namespace {

constexpr DWORD kRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;

// A server that goes quiet ends the wait on it after kDownloadStallMs,
// whether it is connecting, answering or in the middle of the body.
CInternetRequest OpenRequest(HINTERNET session, const std::wstring& url)
{
    return OpenInternetRequest(session, url, kRequestFlags, kDownloadStallMs, [](HINTERNET) { return true; });
}

// The length the server announced, or why it cannot be downloaded. Read as
// text and as 64 bits, as the manifest's sizes are: a 32-bit number would
// take 8 GB for 0, which means no length at all.
struct Announced {
    std::uint64_t length = 0; // 0: none announced
    std::wstring refusal;     // empty when the answer may be downloaded
};

Announced CheckLength(HINTERNET request, const DownloadJob& job)
{
    bool malformed = false;
    const std::optional<std::uint64_t> length = ContentLengthOf(request, malformed);
    if (malformed)
        return {0, L"its length is no number"};
    if (!length)
        return {};
    if (job.exesize && *length != *job.exesize)
        return {*length, L"its length " + std::to_wstring(*length) + L" is not the signed size " +
                             std::to_wstring(*job.exesize)};
    if (!job.exesize && *length > kUnsignedDownloadCeiling)
        return {*length, L"its length " + std::to_wstring(*length) + L" is over the ceiling of " +
                             std::to_wstring(kUnsignedDownloadCeiling)};
    return {*length, {}};
}

// Set, the file goes when its handle closes, however the process ends (a
// player who closes the dialog, a process ended from outside); cleared once
// the file is whole.
bool DeleteOnClose(HANDLE file, bool gone)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = gone ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition));
}

// An error page is not the executable: only a 2xx answer is downloaded.
bool IsSuccessStatus(HINTERNET request)
{
    const DWORD status = StatusCodeOf(request);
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
    case DownloadEndKind::WrongLength:
        return L"answer refused";
    case DownloadEndKind::TooLong:
        return L"more bytes than the size";
    case DownloadEndKind::TooSlow:
        return L"too slow";
    }
    return L"unknown";
}

void LogEnd(DownloadEndKind kind, std::uint64_t received, std::uint64_t length,
            const std::wstring& detail = {})
{
    SupportLog(std::wstring(L"download: ") + EndName(kind) + (detail.empty() ? L"" : L", " + detail) + L", " +
               std::to_wstring(received) + L" of " +
               (length ? std::to_wstring(length) : std::wstring(L"unknown")) + L" bytes");
}

// The end of a download. A failed one leaves no file: the handle goes
// first (taking the file with it where it was set to), then the path.
int End(IDownloadObserver& observer, const DownloadJob& job, CFileHandle& file, DownloadEndKind kind,
        std::uint64_t received, std::uint64_t length, const std::wstring& detail = {})
{
    if (kind != DownloadEndKind::Completed) {
        file.Reset();
        ::DeleteFileW(job.strPath.c_str());
    }
    LogEnd(kind, received, length, detail);
    observer.OnDownloadEnd({kind, received, length});
    return kind == DownloadEndKind::Completed ? 0 : -1;
}

} // namespace

int DownloadThreadProc(const DownloadJob& job, IDownloadObserver& observer)
{
    SupportLog(L"download: start " + AddressWithoutQuery(job.strUrl));
    CFileHandle file;
    const auto end = [&](DownloadEndKind kind, std::uint64_t received, std::uint64_t length,
                         const std::wstring& detail = {}) {
        return End(observer, job, file, kind, received, length, detail);
    };
    DWORD state = 0;
    ::InternetGetConnectedState(&state, 0);
    const DWORD access =
        ChooseSessionAccess((state & INTERNET_CONNECTION_PROXY) != 0) == SessionAccess::SystemSettings
            ? INTERNET_OPEN_TYPE_PRECONFIG
            : INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY;
    CInternetHandle session(::InternetOpenW(L"TarnwickDownload", access, nullptr, nullptr, 0));
    if (!session)
        return end(DownloadEndKind::NoConnection, 0, 0);
    BoundWaits(session.Get(), kDownloadStallMs);
    CInternetRequest request = OpenRequest(session.Get(), job.strUrl);
    if (!request)
        return end(DownloadEndKind::NoConnection, 0, 0);
    if (!IsSuccessStatus(request.Get()))
        return end(DownloadEndKind::ServerRefused, 0, 0);
    // Refused before the file exists: nothing of such an answer is written.
    Announced announced = CheckLength(request.Get(), job);
    if (!announced.refusal.empty())
        return end(DownloadEndKind::WrongLength, 0, announced.length, announced.refusal);
    const std::uint64_t most = job.exesize ? *job.exesize : kUnsignedDownloadCeiling;

    file.Reset(::CreateFileW(job.strPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return end(DownloadEndKind::FileFailed, 0, 0);
    // Where the system cannot, the failures below still delete the file;
    // only a process ended mid-download would leave it.
    if (!DeleteOnClose(file.Get(), true))
        SupportLog(L"download: the file cannot be set to go with its handle, error " +
                   std::to_wstring(::GetLastError()));

    std::uint64_t length = announced.length;
    std::uint64_t received = 0;
    std::uint32_t elapsedMs = 10;
    int percent = 0;
    bool reopened = false;
    const DWORD start = ::GetTickCount();
    CRateWindow rate(start);
    std::uint32_t readSize = download_read::kMinBytes;
    std::vector<unsigned char> buffer(readSize);

    for (;;) {
        // A chunk is what arrives until it is full or the data ends, one
        // byte past the size at most; every arrival counts for the rate.
        const DWORD readStart = ::GetTickCount();
        const auto want = static_cast<DWORD>(std::min<std::uint64_t>(readSize, most - received + 1));
        DWORD read = 0;
        bool readOk = true;
        bool tooSlow = false;
        std::uint32_t waitMs = 0;
        while (read < want) {
            DWORD got = 0;
            const DWORD waitStart = ::GetTickCount();
            readOk = ReadArrived(request.Get(), buffer.data() + read, want - read, got);
            waitMs = ::GetTickCount() - waitStart;
            if (!readOk || got == 0)
                break;
            read += got;
            const DWORD now = ::GetTickCount();
            rate.Add(now, received + read);
            if ((tooSlow = rate.IsTooSlow(now)))
                break;
        }
        const DWORD readError = readOk ? 0 : ::GetLastError();
        const std::uint32_t readMs = ::GetTickCount() - readStart;
        if (tooSlow)
            return end(DownloadEndKind::TooSlow, received + read, length,
                       std::to_wstring(rate.BytesPerSecond(::GetTickCount())) +
                           L" bytes/s over the last 60 s");
        // A server that has gone quiet is not asked again: the player hears
        // of it now and may retry. (Wine ends the wait with another code,
        // so the time the read took tells as well.)
        if (!readOk && (readError == ERROR_INTERNET_TIMEOUT || waitMs + 1000 >= kDownloadStallMs))
            return end(DownloadEndKind::Stalled, received, length);
        // A body that ends before its announced length was cut off: that is
        // a failed read too, whatever the connection's way of ending.
        if (!readOk || (read == 0 && length != 0 && received < length)) {
            // One more try from the first byte: the file and the counters
            // start over, so no byte of the first answer stays in front.
            if (reopened)
                return end(readOk ? DownloadEndKind::ShortBody : DownloadEndKind::ReadFailed, received,
                           length);
            reopened = true;
            SupportLog(L"download: cut off after " + std::to_wstring(received) + L" bytes, opening again");
            request.Reset();
            request = OpenRequest(session.Get(), job.strUrl);
            if (!request || !IsSuccessStatus(request.Get()))
                return end(DownloadEndKind::ReadFailed, received, length);
            announced = CheckLength(request.Get(), job);
            if (!announced.refusal.empty())
                return end(DownloadEndKind::WrongLength, received, announced.length, announced.refusal);
            if (!StartFileOver(file.Get()))
                return end(DownloadEndKind::FileFailed, received, length);
            length = announced.length;
            received = 0;
            percent = 0;
            rate.Restart(::GetTickCount());
            readSize = download_read::kMinBytes;
            if (!ReadArrived(request.Get(), buffer.data(),
                             static_cast<DWORD>(std::min<std::uint64_t>(readSize, most + 1)), read))
                return end(DownloadEndKind::NetworkBusy, received, length);
            rate.Add(::GetTickCount(), read);
            if (read == 0 && length != 0)
                return end(DownloadEndKind::NetworkBusy, received, length);
        }
        if (read == 0) {
            if (!DeleteOnClose(file.Get(), false))
                return end(DownloadEndKind::FileFailed, received, length, L"the file cannot be kept");
            file.Reset();
            return end(DownloadEndKind::Completed, received, length);
        }
        // Never more than the size on disk: the bytes past it are not written.
        if (received + read > most)
            return end(DownloadEndKind::TooLong, received + read, length,
                       L"more than " + std::to_wstring(most) + L" bytes");
        DWORD written = 0;
        if (!::WriteFile(file.Get(), buffer.data(), read, &written, nullptr) || written != read)
            return end(DownloadEndKind::FileFailed, received, length);
        received += read;

        const DownloadProgress progress = MakeDownloadProgress(received, length, elapsedMs, percent);
        percent = progress.nPercent;
        if (percent >= 100) {
            // The file is whole on disk before anyone hears of 100 %.
            if (!DeleteOnClose(file.Get(), false))
                return end(DownloadEndKind::FileFailed, received, length, L"the file cannot be kept");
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
