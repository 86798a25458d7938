#include "Journal.h"

#include <algorithm>

Json& Journal::Begin(const std::string& object, const std::string& iface, const std::string& method,
                     Json args)
{
    Json entry = Json::MakeObject();
    entry.Set("seq", (unsigned long long)m_nextSeq++);
    entry.Set("object", object);
    entry.Set("iface", iface);
    entry.Set("method", method);
    entry.Set("args", std::move(args));
    m_entries.push_back(std::move(entry));
    m_open.push_back(m_entries.size() - 1);
    return m_entries.back();
}

void Journal::Commit()
{
    if (m_open.empty())
        return;
    size_t index = m_open.back();
    m_open.pop_back();
    if (m_listener && index < m_entries.size())
        m_listener(m_entries[index]);
}

void Journal::Add(const std::string& object, const std::string& iface, const std::string& method, Json args)
{
    Begin(object, iface, method, std::move(args));
    Commit();
}

Json Journal::Since(size_t seq) const
{
    Json out = Json::MakeArray();
    for (const auto& entry : m_entries)
        if (entry.GetNumber("seq") >= double(seq) && entry.GetNumber("seq") >= double(m_clearedBefore))
            out.Push(entry);
    return out;
}

void Journal::Clear()
{
    m_clearedBefore = m_nextSeq;
    // The entries go as well, so that a long run (a bench's hundred thousand
    // calls) does not grow the process it measures. Calls still in progress
    // keep theirs: their callers hold references, which erasing at the front
    // of a deque leaves valid.
    const size_t keepFrom =
        m_open.empty() ? m_entries.size() : *std::min_element(m_open.begin(), m_open.end());
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(keepFrom));
    for (size_t& index : m_open)
        index -= keepFrom;
}
