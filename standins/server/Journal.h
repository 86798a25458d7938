// The record of every call a stand-in control receives, in order. Each entry
// is a JSON object (see standins/README.md); a listener (the driver link)
// hears of each new entry as it is added.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Json.h"

class Journal {
public:
    using Listener = std::function<void(const Json& entry)>;

    // Adds an entry: object ("control", "document", "frame1", ...),
    // interface, method and arguments; returns it so callers can add the
    // outcome (hr, result) before Commit.
    Json& Begin(const std::string& object, const std::string& iface, const std::string& method,
                Json args = Json::MakeArray());
    // Finishes the entry that Begin returned, telling the listener.
    void Commit();
    // Begin and Commit in one, for calls whose outcome needs no recording.
    void Add(const std::string& object, const std::string& iface, const std::string& method,
             Json args = Json::MakeArray());

    size_t NextSeq() const { return m_nextSeq; }
    Json Since(size_t seq) const; // entries whose seq is >= seq, as an array
    void Clear();
    void SetListener(Listener listener) { m_listener = std::move(listener); }

private:
    std::deque<Json> m_entries; // a deque keeps open entries in place while calls nest
    std::vector<size_t> m_open; // indices of entries begun but not committed (calls nest)
    size_t m_nextSeq = 1;
    size_t m_clearedBefore = 0; // Clear hides earlier entries; open ones stay valid
    Listener m_listener;
};
