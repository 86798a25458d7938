#include "Journal.h"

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
}
