/*
 * Holds what two threads share about one fetch: when bytes last came, the announced length, and
 * whether it completed or was given up. The downloading side reports through Notify and finishes
 * with Complete, while the waiting side alternates WaitForCompletion with IsQuiet and may call
 * GiveUp. One mutex guards these fields, so a check and the change that depends on it cannot be
 * split by another thread. Two free functions judge an answer's length and headers.
 */
#include "update/FetchWatch.h"

#include <cwctype>
#include <string_view>

bool CFetchWatch::Notify(std::uint32_t nowMs, bool withData, std::uint64_t announced)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (withData) {
        m_lastDataMs = nowMs;
        // An arrival without a length leaves an earlier one standing.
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
    return m_bEncoded ? 0 : m_announced;
}

void CFetchWatch::BodyIsEncoded()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_bEncoded = true;
}

bool CFetchWatch::Complete()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (m_bGivenUp)
            return false;
        m_bComplete = true;
    }
    // The flag is already set and the waiter tests it under the lock, so a completion that comes
    // before the wait is not missed.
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
    // The lock is held while replace runs: GiveUp on another thread blocks until it returns, and
    // replace must not call back into this object, because the mutex is not recursive.
    return !m_bGivenUp && replace();
}

bool IsWholeDownload(std::uint64_t size, std::uint64_t announced)
{
    return announced == 0 || size == announced;
}

bool HeadersSayEncoded(const wchar_t* headers)
{
    if (!headers)
        return false;
    const std::wstring_view name = L"content-encoding:";
    std::wstring_view rest = headers;
    while (!rest.empty()) {
        const std::size_t end = rest.find(L'\n');
        std::wstring_view line = rest.substr(0, end);
        rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
        if (line.size() < name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = std::towlower(line[i]) == name[i];
        if (!same)
            continue;
        std::wstring_view value = line.substr(name.size());
        while (!value.empty() && (value.front() == L' ' || value.front() == L'\t'))
            value.remove_prefix(1);
        // Lines are split at the line feed only, so the carriage return is still here: " gzip\r"
        // ends up as "gzip".
        while (!value.empty() && (value.back() == L'\r' || value.back() == L' ' || value.back() == L'\t'))
            value.remove_suffix(1);
        if (value.empty())
            continue;
        const std::wstring_view identity = L"identity";
        bool isIdentity = value.size() == identity.size();
        for (std::size_t i = 0; i < value.size() && isIdentity; ++i)
            isIdentity = std::towlower(value[i]) == identity[i];
        // A list such as "gzip, identity" differs in length from "identity" and counts as encoded.
        if (!isIdentity)
            return true;
    }
    return false;
}
