// Runs the client's download path as the update dialog does: the worker on a
// thread of its own, its reports merged and relayed to this (UI) thread's
// message loop. Prints one line for tools/bench:
//   <seconds> <bytes> <end> <reports> <peak working set> <working set at start>
// seconds from the worker's start to its end arriving on the UI thread; the
// memory figures (bytes) are the process's own: its peak, read after the
// end, and where it stood before the download.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <memory>
#include <string>

#include "framework/UIProgress.h"
#include "framework/UITaskChannel.h"
#include "framework/WorkerThread.h"
#include "update/DownloadRelay.h"
#include "update/DownloadWorker.h"

namespace {

PROCESS_MEMORY_COUNTERS MemoryNow()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

double Now()
{
    LARGE_INTEGER freq, now;
    ::QueryPerformanceFrequency(&freq);
    ::QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(freq.QuadPart);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fwprintf(stderr, L"usage: download_bench <url> <destination>\n");
        return 2;
    }
    const PROCESS_MEMORY_COUNTERS before = MemoryNow();

    auto channel = std::make_shared<CUITaskChannel>();
    if (!channel->Create()) {
        std::fwprintf(stderr, L"cannot create the UI channel\n");
        return 1;
    }
    unsigned long reports = 0;
    DownloadEnd end;
    CUIProgress<DownloadProgress> progress(*channel, [&](const DownloadProgress&) { ++reports; });
    CUIProgress<DownloadEnd> ended(*channel, [&](const DownloadEnd& e) {
        end = e;
        ::PostQuitMessage(0);
    });
    auto relay = std::make_shared<CDownloadRelay>(channel, progress, ended);
    const DownloadJob job{argv[1], argv[2]};

    const double start = Now();
    CWorkerThread worker;
    if (!worker.Start([job, relay] { DownloadThreadProc(job, *relay); })) {
        std::fwprintf(stderr, L"cannot start the worker\n");
        return 1;
    }
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&msg);
    const double seconds = Now() - start;
    worker.Join();

    const PROCESS_MEMORY_COUNTERS after = MemoryNow();
    std::wprintf(L"%.6f %llu %d %lu %llu %llu\n", seconds, static_cast<unsigned long long>(end.received),
                 static_cast<int>(end.kind), reports,
                 static_cast<unsigned long long>(after.PeakWorkingSetSize),
                 static_cast<unsigned long long>(before.WorkingSetSize));
    channel->Shutdown();
    return end.kind == DownloadEndKind::Completed ? 0 : 1;
}
