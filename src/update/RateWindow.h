// The download's rate over the last minute. A server that keeps a download
// alive with a trickle (a byte every 20 s never lets a read wait long enough
// to count as a stall) would otherwise hold an update for days: once a
// download has run a whole window, it must have brought at least the
// floor's worth of bytes in the last one.
#pragma once
#include <cstdint>
#include <deque>

namespace rate_window {

inline constexpr std::uint32_t kWindowMs = 60000;
inline constexpr std::uint64_t kFloorBytesPerSecond = 2048;
// Samples closer together than this are merged, so that a fast download
// keeps a few hundred of them, not one per read.
inline constexpr std::uint32_t kSampleMs = 100;

} // namespace rate_window

class CRateWindow {
public:
    // `startMs`: a millisecond tick (it may wrap) when the body began.
    explicit CRateWindow(std::uint32_t startMs) { Restart(startMs); }

    // The body starts over (a request opened again): nothing counted yet.
    void Restart(std::uint32_t startMs);
    // `total` bytes have arrived by `nowMs`.
    void Add(std::uint32_t nowMs, std::uint64_t total);
    // Bytes per second over the last window up to `nowMs`; none while the
    // download has not run a whole window yet.
    bool HasWholeWindow(std::uint32_t nowMs) const;
    std::uint64_t BytesPerSecond(std::uint32_t nowMs) const;
    // A whole window has passed and its rate is below the floor.
    bool IsTooSlow(std::uint32_t nowMs) const;

private:
    struct Sample {
        std::uint32_t ms;
        std::uint64_t total;
    };
    // Oldest first; the first is the last one at or before the window's
    // start (or the start itself).
    std::deque<Sample> m_samples;
    std::uint32_t m_startMs = 0;
    std::uint64_t m_total = 0;

    std::uint64_t TotalAt(std::uint32_t nowMs, std::uint32_t agoMs) const;
};
