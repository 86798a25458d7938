// The download worker: fetches the new executable over HTTP into the data
// folder on a thread of its own. It never touches a window; what it has to
// say goes to an observer, which hands it to the UI thread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "update/DownloadProgress.h"

// What a download may bring when no signed size says: a build without keys
// still never fills the disk.
constexpr std::uint64_t kUnsignedDownloadCeiling = 512ull * 1024 * 1024;

struct DownloadJob {
    std::wstring strUrl;  // absolute address of the new executable
    std::wstring strPath; // full path of the destination file
    // The signed size of the release (its exesize): an answer of another
    // length is refused, and no more bytes are ever written. None in a build
    // without keys, where kUnsignedDownloadCeiling bounds it instead.
    std::optional<std::uint64_t> exesize;
};

// How a download ended. Only Completed leaves a whole file on disk.
enum class DownloadEndKind {
    Completed,     // the data ended with every announced byte (or of unknown length)
    ShortBody,     // the data ended before the announced length
    NoConnection,  // the session or the request could not be opened
    ServerRefused, // the server answered with an error status; nothing was written
    ReadFailed,    // a read failed and the request could not be opened again
    NetworkBusy,   // the re-opened request failed at once as well
    FileFailed,    // the destination could not be created or written
    Stalled,       // nothing arrived for kDownloadStallMs
    WrongLength,   // the announced length is not the size; nothing was written
    TooLong,       // more bytes came than the size; none of them past it was written
    TooSlow,       // slower than the floor over the last minute (see RateWindow.h)
};

// How long the download may receive nothing before it fails.
constexpr unsigned long kDownloadStallMs = 30000;

struct DownloadEnd {
    DownloadEndKind kind = DownloadEndKind::Completed;
    std::uint64_t received = 0;
    std::uint64_t length = 0; // 0: not announced
};

class IDownloadObserver {
public:
    virtual ~IDownloadObserver() = default;
    // One report per chunk; the one at 100 % comes after the file is closed.
    virtual void OnDownloadProgress(const DownloadProgress& progress) = 0;
    // Exactly once, last.
    virtual void OnDownloadEnd(const DownloadEnd& end) = 0;
};

// Runs the whole download on the calling thread. 0 when the data ended,
// -1 on a failure. Every end but Completed deletes the file, and so does a
// process that ends mid-download: the file is created to go when it closes,
// and kept only once it is whole.
int DownloadThreadProc(const DownloadJob& job, IDownloadObserver& observer);
