#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "update/DownloadProgress.h"

namespace {

TEST(DownloadProgress, Texts)
{
    // The first 16 KB chunk of a 2,897,040-byte file, over the first 10 ms.
    const DownloadProgress first = MakeDownloadProgress(16384, 2897040, 10, 0);
    EXPECT_EQ(first.strSpeed, L"1600.0 KB/S");
    EXPECT_EQ(first.strSize, L"16.0 KB / 2829.1 KB");
    EXPECT_EQ(first.nPercent, 0);

    // The width of 4 pads short figures with a blank.
    EXPECT_EQ(FormatSizeText(1024, 2048), L" 1.0 KB /  2.0 KB");
    EXPECT_EQ(FormatSpeedText(1024, 1000), L" 1.0 KB/S");

    // Unknown length: no size text, the percent stays where it was.
    const DownloadProgress unknown = MakeDownloadProgress(5000, 0, 250, 0);
    EXPECT_EQ(unknown.strSize, L"");
    EXPECT_EQ(unknown.nPercent, 0);
    EXPECT_EQ(unknown.strSpeed, L"19.5 KB/S");
}

TEST(DownloadProgress, Percent)
{
    EXPECT_EQ(PercentOf(2897040, 2897040), 100);
    EXPECT_EQ(PercentOf(2897039, 2897040), 99);
    EXPECT_EQ(PercentOf(0, 2897040), 0);
    EXPECT_EQ(PercentOf(10, 0), 0);
    // Past 42 MB a 32-bit product wraps; 256 MB must still read right.
    EXPECT_EQ(PercentOf(128ull << 20, 256ull << 20), 50);
    EXPECT_EQ(PercentOf(256ull << 20, 256ull << 20), 100);
    // Found by fuzzing: past 2^64 / 100 the 64-bit product wrapped too.
    EXPECT_EQ(PercentOf(0x3030303030303030ull, 0x3030303030303030ull), 100);
    EXPECT_EQ(PercentOf(UINT64_MAX - 1, UINT64_MAX), 99);
    EXPECT_EQ(PercentOf(UINT64_MAX / 2, UINT64_MAX), 49);
    EXPECT_EQ(PercentOf(1ull << 62, 1ull << 63), 50);
    // More than announced reads past 100 and stays an int.
    EXPECT_EQ(PercentOf(3, 2), 150);
    EXPECT_EQ(PercentOf(UINT64_MAX, 1), INT_MAX);
}

} // namespace
