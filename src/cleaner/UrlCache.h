// Clearing the browser's URL cache.
#pragma once
#include <cstdint>

// Deletes every URL cache entry that is not a cookie, and the game's
// cookies (see ShouldDeleteCacheEntry). True when the enumeration reached
// its normal end.
bool ClearBrowserCache();

// The same, starting with an entry buffer of `firstBufferSize` bytes; the
// buffer grows whenever an entry does not fit.
bool ClearUrlCache(std::uint32_t firstBufferSize);
