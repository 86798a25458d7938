/*
 * Checks the bookkeeping that decides whether a download is still alive, finished or given up.
 * CFetchWatch keeps the tick of the last data and the announced length; Notify updates them,
 * IsQuiet measures from that tick, and GiveUp turns later calls into refusals. The announced
 * length then feeds IsWholeDownload, unless the body is encoded.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "update/FetchWatch.h"

namespace {

TEST(FetchWatch, OnlyArrivingDataEndsTheQuietAcrossTheTicksWrap)
{
    // 0xFFFFF000 is 2^32 - 4096, so start + 9999 wraps to 5903. Elapsed time has to be an unsigned
    // 32-bit difference; comparing the ticks directly would fail here.
    const std::uint32_t start = 0xFFFFF000u; // 4 s before the tick wraps
    CFetchWatch watch(start);
    EXPECT_FALSE(watch.IsQuiet(start + 9999, 10000));
    EXPECT_TRUE(watch.IsQuiet(start + 10000, 10000));
    // Connecting, redirects and the like are no data.
    EXPECT_TRUE(watch.Notify(start + 8000, false, 0));
    EXPECT_TRUE(watch.IsQuiet(start + 10000, 10000));
    // Data at 9000 restarts the quiet period: 18999 is still 9999 ms later, 19000 is exactly the
    // limit and counts as quiet.
    EXPECT_TRUE(watch.Notify(start + 9000, true, 400));
    EXPECT_FALSE(watch.IsQuiet(start + 18999, 10000));
    EXPECT_TRUE(watch.IsQuiet(start + 19000, 10000));
    // A later notification without a length keeps the announced one.
    EXPECT_TRUE(watch.Notify(start + 9500, true, 0));
    EXPECT_EQ(watch.AnnouncedLength(), 400u);
}

TEST(FetchWatch, AGivenUpFetchStopsAndNeverReplaces)
{
    CFetchWatch watch(0);
    // Counts the callback's runs: it must stay at 1 after GiveUp, which shows that the second
    // callback is not called at all.
    int replaced = 0;
    EXPECT_TRUE(watch.ReplaceUnlessGivenUp([&] { return ++replaced == 1; }));
    watch.GiveUp();
    EXPECT_FALSE(watch.Notify(1, true, 0)); // the download aborts
    EXPECT_FALSE(watch.ReplaceUnlessGivenUp([&] { return ++replaced > 0; }));
    EXPECT_EQ(replaced, 1);
    // The thread that downloaded deletes its own file.
    EXPECT_FALSE(watch.Complete());
    EXPECT_FALSE(watch.WaitForCompletion(0));
}

TEST(FetchWatch, ADownloadIsWholeAtItsAnnouncedLength)
{
    EXPECT_TRUE(IsWholeDownload(400, 400));
    EXPECT_TRUE(IsWholeDownload(157, 0)); // no length announced: only the content can tell
    EXPECT_FALSE(IsWholeDownload(157, 400));
    EXPECT_FALSE(IsWholeDownload(401, 400));
    EXPECT_FALSE(IsWholeDownload(0, 400));
}

TEST(FetchWatch, AnEncodedBodysAnnouncedLengthDoesNotCount)
{
    // The header name matches in any case and only as the whole name, so X-Content-Encoding does
    // not count; an empty value or identity means the body is sent as it is.
    const struct {
        const wchar_t* headers;
        bool encoded;
    } cases[] = {
        {L"HTTP/1.1 200 OK\r\nContent-Length: 120\r\nContent-Encoding: gzip\r\n\r\n", true},
        {L"HTTP/1.1 200 OK\r\ncontent-encoding:Deflate\r\n", true},
        {L"HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 120\r\n", false},
        {L"HTTP/1.1 200 OK\r\nContent-Length: 120\r\nX-Content-Encoding: gzip\r\n", false},
        {L"HTTP/1.1 200 OK\r\nContent-Encoding: \r\n", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers ? c.headers : L"(none)");
        EXPECT_EQ(HeadersSayEncoded(c.headers), c.encoded);
    }
    CFetchWatch watch(0);
    watch.Notify(10, true, 120);
    EXPECT_EQ(watch.AnnouncedLength(), 120u);
    // Content-Length counts the encoded bytes, not the decoded ones. Dropping it to 0 makes
    // IsWholeDownload treat the length as unknown.
    watch.BodyIsEncoded();
    EXPECT_EQ(watch.AnnouncedLength(), 0u);
}

} // namespace
