// The download worker's observer: hands every report and the end over to
// the UI thread. It holds only shared state (the channel and the two merged
// report slots), never the dialog, so the worker may outlive the dialog; once
// the dialog has cancelled the slots and shut the channel down, what the
// worker still says goes nowhere.
#pragma once
#include <memory>

#include "framework/UIProgress.h"
#include "framework/UITaskChannel.h"
#include "update/DownloadWorker.h"

class CDownloadRelay final : public IDownloadObserver {
public:
    CDownloadRelay(std::shared_ptr<CUITaskChannel> channel, CUIProgress<DownloadProgress> progress,
                   CUIProgress<DownloadEnd> end);

    // From the worker's thread. Reports are merged: at most one waits in the
    // UI thread's queue and the last is never dropped; the end, posted after
    // the last report through the same channel, arrives after it.
    void OnDownloadProgress(const DownloadProgress& progress) override;
    void OnDownloadEnd(const DownloadEnd& end) override;

private:
    // Declared first so it is destroyed last: the slots refer to it.
    std::shared_ptr<CUITaskChannel> m_channel;
    CUIProgress<DownloadProgress> m_progress;
    CUIProgress<DownloadEnd> m_end;
};
