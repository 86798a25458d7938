/*
 * Checks how NextReadSize picks the next read's size from the current size, the download's length
 * and the time the last read took. The table tries its rules one step at a time; the loop then
 * feeds each result back in to show where repeated steps end.
 */
#include <gtest/gtest.h>

#include "update/DownloadReadSize.h"

namespace {

constexpr std::uint32_t KB = 1024;
// 64 bits wide, as 4096 * MB is 2^32: in 32 bits it would wrap to 0, which means an unknown length
// here.
constexpr std::uint64_t MB = 1024 * 1024;

} // namespace

TEST(DownloadReadSize, GrowsOnlyForLargeFastDownloadsAndWithinItsBounds)
{
    const struct {
        const char* name;
        std::uint32_t current;
        std::uint64_t length;
        std::uint32_t lastReadMs;
        std::uint32_t next;
    } cases[] = {
        {"unknown length stays at 16 KB", 16 * KB, 0, 0, 16 * KB},
        {"a small file stays at 16 KB", 16 * KB, 4 * MB, 0, 16 * KB},
        {"just over 1/256 of the length allows 32 KB", 16 * KB, 8 * MB, 0, 32 * KB},
        {"a fast read doubles", 64 * KB, 256 * MB, 49, 128 * KB},
        {"a read at the fast limit keeps the size", 64 * KB, 256 * MB, 50, 64 * KB},
        {"a read at the slow limit keeps the size", 64 * KB, 256 * MB, 200, 64 * KB},
        {"a slow read halves", 64 * KB, 256 * MB, 201, 32 * KB},
        {"never below 16 KB", 16 * KB, 256 * MB, 5000, 16 * KB},
        {"never above 1 MB", 1024 * KB, 4096 * MB, 0, 1024 * KB},
        {"never above 1/256 of the length", 64 * KB, 16 * MB, 0, 64 * KB},
        // The length can shrink on a re-opened request: the size follows.
        {"a size over the new bound comes down to it", 1024 * KB, 16 * MB, 100, 64 * KB},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextReadSize(c.current, c.length, c.lastReadMs), c.next) << c.name;
}

TEST(DownloadReadSize, FastReadsReachTheBoundInPowersOfTwo)
{
    std::uint32_t size = download_read::kMinBytes;
    int reads = 0;
    while (size < download_read::kMaxBytes && reads < 100) {
        // 256 MB / 256 is 1 MB, so the length's bound and the fixed maximum coincide and neither
        // stops the doubling early.
        const std::uint32_t next = NextReadSize(size, 256 * MB, 0);
        ASSERT_EQ(next, size * 2);
        size = next;
        ++reads;
    }
    EXPECT_EQ(size, download_read::kMaxBytes);
    EXPECT_EQ(reads, 6);
}
