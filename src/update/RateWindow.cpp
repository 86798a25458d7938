#include "update/RateWindow.h"

using namespace rate_window;

namespace {

// Unsigned: right across the tick's wrap.
std::uint32_t Since(std::uint32_t nowMs, std::uint32_t thenMs)
{
    return static_cast<std::uint32_t>(nowMs - thenMs);
}

} // namespace

void CRateWindow::Restart(std::uint32_t startMs)
{
    m_samples.clear();
    m_samples.push_back({startMs, 0});
    m_startMs = startMs;
    m_total = 0;
}

void CRateWindow::Add(std::uint32_t nowMs, std::uint64_t total)
{
    m_total = total;
    // Merged into the last sample when close to it: the count is then
    // credited up to kSampleMs early, which only ever makes the rate look
    // lower, never a trickle look faster.
    if (m_samples.size() > 1 && Since(nowMs, m_samples.back().ms) < kSampleMs)
        m_samples.back().total = total;
    else
        m_samples.push_back({nowMs, total});
    // Only the newest sample at or before the window's start is needed.
    while (m_samples.size() > 1 && Since(nowMs, m_samples[1].ms) >= kWindowMs)
        m_samples.pop_front();
}

std::uint64_t CRateWindow::TotalAt(std::uint32_t nowMs, std::uint32_t agoMs) const
{
    // The count is what had arrived by the last sample at or before then.
    std::uint64_t total = 0;
    for (const Sample& sample : m_samples) {
        if (Since(nowMs, sample.ms) < agoMs)
            break;
        total = sample.total;
    }
    return total;
}

bool CRateWindow::HasWholeWindow(std::uint32_t nowMs) const
{
    return Since(nowMs, m_startMs) >= kWindowMs;
}

std::uint64_t CRateWindow::BytesPerSecond(std::uint32_t nowMs) const
{
    const std::uint64_t inWindow = m_total - TotalAt(nowMs, kWindowMs);
    return inWindow * 1000 / kWindowMs;
}

bool CRateWindow::IsTooSlow(std::uint32_t nowMs) const
{
    if (!HasWholeWindow(nowMs))
        return false;
    const std::uint64_t inWindow = m_total - TotalAt(nowMs, kWindowMs);
    return inWindow * 1000 < kFloorBytesPerSecond * kWindowMs;
}
