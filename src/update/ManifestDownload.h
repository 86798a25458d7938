// The manifest's transfer: fetched into memory over WinINet, so that nothing
// of an answer reaches a disk before it is known to be whole and small, and
// never written to the browser's cache (INTERNET_FLAG_NO_CACHE_WRITE). The
// URL moniker it replaces wrote every answer to a cache file, whatever the
// bind flags asked (Wine's replaces them with its own).
#pragma once
#include <cstddef>
#include <string>

#include "update/FetchWatch.h"

// A manifest is a few hundred bytes: an answer that decodes to more than
// this is no manifest, and is given up as soon as it has.
constexpr std::size_t kManifestMostBytes = 64 * 1024;

struct ManifestBody {
    bool received = false; // the answer ended within the bound
    std::string bytes;     // decoded
    std::wstring why;      // when not received: what went wrong
};

// Fetches `address`, waiting at most kManifestQuietMs for each arrival, and
// tells `watch` of each one; stops when the watch is given up.
ManifestBody DownloadManifestBody(const std::wstring& address, CFetchWatch& watch);
