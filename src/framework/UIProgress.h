// Progress reports from a worker to the UI thread, merged: at most one
// report waits in the UI thread's queue, and the UI always ends up with the
// last value reported. A 256 MB download in 16 KB reads makes 16,384
// reports, more than a thread's queue holds (10,000 posted messages); merged,
// a report replaces the one still waiting instead of queuing behind it.
//
//   CUIProgress<DownloadProgress> progress(channel, [this](const DownloadProgress& p) { ShowProgress(p); });
//   worker.Start([progress] { ... progress.Report({done, total}); ... });
//
// Copies share one state: the UI side keeps one, the worker gets another.
// The handler runs on the UI thread; Cancel (on the UI thread) stops it for
// good, so a report still queued for a dialog that is closing does nothing.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "framework/UITaskChannel.h"

template <typename T>
class CUIProgress {
public:
    // On the UI thread.
    CUIProgress(CUITaskChannel& channel, std::function<void(const T&)> onReport)
        : m_shared(std::make_shared<Shared>(channel, std::move(onReport)))
    {
    }

    // From any thread. When a report is already waiting, it takes this
    // value; otherwise one is posted.
    void Report(T value) const
    {
        Shared& shared = *m_shared;
        const std::lock_guard<std::mutex> hold(shared.lock);
        shared.pending = std::move(value);
        // A failed post (channel shut down or queue full) leaves nothing
        // queued, so the next report tries again.
        if (!shared.queued)
            shared.queued = shared.channel.Post([state = m_shared] { Deliver(*state); });
    }

    // On the UI thread: no handler call after this.
    void Cancel() const { m_shared->onReport = nullptr; }

private:
    struct Shared {
        Shared(CUITaskChannel& c, std::function<void(const T&)> handler)
            : channel(c),
              onReport(std::move(handler))
        {
        }
        CUITaskChannel& channel;
        std::mutex lock; // guards pending and queued
        std::optional<T> pending;
        bool queued = false;
        std::function<void(const T&)> onReport; // UI thread only
    };

    // On the UI thread, from the posted task.
    static void Deliver(Shared& shared)
    {
        std::optional<T> value;
        {
            const std::lock_guard<std::mutex> hold(shared.lock);
            value = std::exchange(shared.pending, std::nullopt);
            shared.queued = false;
        }
        if (value && shared.onReport)
            shared.onReport(*value);
    }

    std::shared_ptr<Shared> m_shared;
};
