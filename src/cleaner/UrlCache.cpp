/*
 * Walks the WinINet URL cache and deletes the entries that ShouldDeleteCacheEntry picks. One
 * buffer serves the whole enumeration and is enlarged when an entry does not fit, after which the
 * same fetch is repeated. The find handle shows whether the next fetch is the first one or a
 * continuation.
 */
#include "cleaner/UrlCache.h"

#include <windows.h>
#include <wininet.h>

#include <vector>

#include "cleaner/CleanRules.h"
#include "base/Handle.h"

namespace {

constexpr std::uint32_t kEntryBufferSize = 4096;

struct UrlCacheFindTraits {
    using Type = HANDLE;
    // FindFirstUrlCacheEntry reports failure with null, not with INVALID_HANDLE_VALUE.
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type h) noexcept { ::FindCloseUrlCache(h); }
};
using CUrlCacheFind = UniqueHandle<UrlCacheFindTraits>;

} // namespace

bool ClearBrowserCache()
{
    return ClearUrlCache(kEntryBufferSize);
}

bool ClearUrlCache(std::uint32_t firstBufferSize)
{
    // Held as 64-bit units so that the entry structure is aligned.
    std::vector<std::uint64_t> buffer(firstBufferSize > 8 ? (firstBufferSize + 7) / 8 : 1);
    CUrlCacheFind enumeration;
    DWORD end = ERROR_SUCCESS;
    for (;;) {
        auto* entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(buffer[0]));
        // The call overwrites size, so the offered size is kept for the comparison after a
        // failure.
        const DWORD had = size;
        BOOL fetched = FALSE;
        // A first fetch that fails leaves the handle null, so the retry comes through this branch
        // again.
        if (!enumeration) {
            enumeration.Reset(::FindFirstUrlCacheEntryW(nullptr, entry, &size));
            fetched = enumeration.IsValid();
        } else {
            fetched = ::FindNextUrlCacheEntryW(enumeration.Get(), entry, &size);
        }
        if (!fetched) {
            const DWORD error = ::GetLastError();
            // The same fetch again with the size the call asked for; a
            // request that does not grow the buffer would repeat for ever.
            if (error == ERROR_INSUFFICIENT_BUFFER && size > had) {
                // Rounds up to whole units: a request for 4100 bytes gives 513 units, or 4104
                // bytes.
                buffer.assign((size + 7) / 8, 0);
                continue;
            }
            end = error;
            break;
        }
        if (entry->lpszSourceUrlName &&
            ShouldDeleteCacheEntry((entry->CacheEntryType & COOKIE_CACHE_ENTRY) != 0,
                                   entry->lpszSourceUrlName))
            ::DeleteUrlCacheEntryW(entry->lpszSourceUrlName);
    }
    return end == ERROR_NO_MORE_ITEMS;
}
