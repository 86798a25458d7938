/*
 * Forwards each worker callback to the slot for its kind, progress or end, so no dialog code is
 * called directly from the worker's thread.
 */
#include "update/DownloadRelay.h"

#include <utility>

CDownloadRelay::CDownloadRelay(std::shared_ptr<CUITaskChannel> channel,
                               CUIProgress<DownloadProgress> progress, CUIProgress<DownloadEnd> end)
    : m_channel(std::move(channel)),
      m_progress(std::move(progress)),
      m_end(std::move(end))
{
}

void CDownloadRelay::OnDownloadProgress(const DownloadProgress& progress)
{
    m_progress.Report(progress);
}

void CDownloadRelay::OnDownloadEnd(const DownloadEnd& end)
{
    m_end.Report(end);
}
