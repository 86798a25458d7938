#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "update/RateWindow.h"

namespace {

constexpr std::uint32_t S = 1000;

struct Arrival {
    std::uint32_t ms; // since the start
    std::uint64_t total;
};

// A download from `startMs` with these arrivals, as it stands `askMs` after
// its start.
CRateWindow Replay(std::uint32_t startMs, const std::vector<Arrival>& arrivals, std::uint32_t askMs)
{
    CRateWindow window(startMs);
    for (const Arrival& a : arrivals) {
        if (a.ms <= askMs)
            window.Add(startMs + a.ms, a.total);
    }
    return window;
}

std::vector<Arrival> Steady(std::uint64_t bytesPerSecond, std::uint32_t untilMs, std::uint32_t everyMs)
{
    std::vector<Arrival> arrivals;
    for (std::uint32_t ms = everyMs; ms <= untilMs; ms += everyMs)
        arrivals.push_back({ms, bytesPerSecond * ms / 1000});
    return arrivals;
}

} // namespace

TEST(RateWindow, OnlyADownloadBelowTheFloorForAWholeMinuteIsTooSlow)
{
    const std::vector<Arrival> byteEvery20s = {{20 * S, 1}, {40 * S, 2}, {60 * S, 3}, {80 * S, 4}};
    std::vector<Arrival> fastThenTrickle = {{1 * S, 5'000'000}, {5 * S, 10'000'000}};
    for (std::uint32_t ms = 25 * S, total = 10'000'001; ms <= 125 * S; ms += 20 * S, ++total)
        fastThenTrickle.push_back({ms, total});
    const struct {
        const char* name;
        std::vector<Arrival> arrivals;
        std::uint32_t askMs;
        bool tooSlow;
    } cases[] = {
        {"a byte every 20 s, before a minute has passed", byteEvery20s, 59 * S, false},
        {"a byte every 20 s, at a minute", byteEvery20s, 60 * S, true},
        {"nothing at all, at a minute", {}, 60 * S, true},
        {"exactly the floor", Steady(2048, 90 * S, 500), 90 * S, false},
        {"just under the floor", Steady(2047, 90 * S, 500), 90 * S, true},
        {"a fast download", Steady(10'000'000, 120 * S, 50), 120 * S, false},
        // The first minute still holds the fast part; the last one does not.
        {"fast, then a trickle, inside the first minute", fastThenTrickle, 60 * S, false},
        {"fast, then a trickle, a minute after it slowed", fastThenTrickle, 65 * S, true},
        {"fast, then a trickle, long after", fastThenTrickle, 125 * S, true},
    };
    for (const auto& c : cases) {
        for (const std::uint32_t start : {0u, 5000u, 0xFFFFFFFFu - 30 * S}) // the last across the tick's wrap
            EXPECT_EQ(Replay(start, c.arrivals, c.askMs).IsTooSlow(start + c.askMs), c.tooSlow)
                << c.name << ", started at " << start;
    }
}

TEST(RateWindow, TheRateIsThatOfTheLastMinute)
{
    // 6 MB in the first 10 s, then 1 KiB/s.
    std::vector<Arrival> arrivals = {{10 * S, 6'000'000}};
    for (std::uint32_t s = 11; s <= 100; ++s)
        arrivals.push_back({s * S, 6'000'000 + 1024ull * (s - 10)});
    const CRateWindow window = Replay(0, arrivals, 100 * S);
    EXPECT_EQ(window.BytesPerSecond(100 * S), 1024u);
    EXPECT_TRUE(window.IsTooSlow(100 * S));
}

TEST(RateWindow, ARestartForgetsWhatCameBefore)
{
    CRateWindow window(0);
    window.Add(59 * S, 10'000'000);
    window.Restart(59 * S);
    window.Add(100 * S, 10);
    // Not a whole minute since the restart: no verdict yet.
    EXPECT_FALSE(window.IsTooSlow(100 * S));
    EXPECT_TRUE(window.IsTooSlow(119 * S));
}

TEST(RateWindow, MergedSamplesOfAFastDownloadGiveItsRate)
{
    // One read every millisecond for two minutes: merged samples give the
    // same rate as the reads themselves.
    CRateWindow window(0);
    for (std::uint32_t ms = 1; ms <= 120 * S; ++ms)
        window.Add(ms, 3000ull * ms / 1000);
    EXPECT_FALSE(window.IsTooSlow(120 * S));
    const std::uint64_t rate = window.BytesPerSecond(120 * S);
    EXPECT_GE(rate, 2990u);
    EXPECT_LE(rate, 3000u);
}
