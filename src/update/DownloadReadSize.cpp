#include "update/DownloadReadSize.h"

#include <algorithm>

using namespace download_read;

std::uint32_t NextReadSize(std::uint32_t current, std::uint64_t length, std::uint32_t lastReadMs)
{
    // The largest read this download allows: a power of two, so that
    // doubling from 16 KB meets it exactly.
    std::uint32_t ceiling = kMinBytes;
    while (ceiling < kMaxBytes && std::uint64_t(ceiling) * 2 * 256 <= length)
        ceiling *= 2;
    current = std::clamp(current, kMinBytes, ceiling);
    if (lastReadMs < kFastMs && current < ceiling)
        return current * 2;
    if (lastReadMs > kSlowMs && current > kMinBytes)
        return current / 2;
    return current;
}
