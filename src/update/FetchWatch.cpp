#include "update/FetchWatch.h"

bool CFetchWatch::Notify(std::uint32_t nowMs, bool withData, std::uint64_t announced)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (withData) {
        m_lastDataMs = nowMs;
        if (announced)
            m_announced = announced;
    }
    return !m_bGivenUp;
}

bool CFetchWatch::IsQuiet(std::uint32_t nowMs, std::uint32_t quietMs) const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    // Unsigned: right across the tick's wrap.
    return static_cast<std::uint32_t>(nowMs - m_lastDataMs) >= quietMs;
}

std::uint64_t CFetchWatch::AnnouncedLength() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_announced;
}

bool CFetchWatch::Complete()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (m_bGivenUp)
            return false;
        m_bComplete = true;
    }
    m_completed.notify_all();
    return true;
}

bool CFetchWatch::WaitForCompletion(std::uint32_t ms)
{
    std::unique_lock<std::mutex> hold(m_lock);
    return m_completed.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_bComplete; });
}

bool CFetchWatch::IsComplete() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_bComplete;
}

void CFetchWatch::GiveUp()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_bGivenUp = true;
}

bool CFetchWatch::IsGivenUp() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_bGivenUp;
}

bool CFetchWatch::ReplaceUnlessGivenUp(const std::function<bool()>& replace)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return !m_bGivenUp && replace();
}

bool IsWholeDownload(std::uint64_t size, std::uint64_t announced)
{
    return announced == 0 || size == announced;
}
