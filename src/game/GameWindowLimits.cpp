#include "game/GameWindowLimits.h"

#include <algorithm>

namespace {

// One side (x or y) of the limits. `offset` is the work area's start within
// the monitor, `work` its length.
void LimitSide(int& maxPosition, int& maxSize, int& minTrack, int& maxTrack, int offset, int work, int most,
               int least)
{
    if (work > most) {
        maxPosition = offset + (work - most) / 2;
        maxSize = most;
        maxTrack = most;
    } else {
        // The system proposes the frame's overhang as a negative position.
        const int overhang = std::max(0, -maxPosition);
        maxPosition = offset - overhang;
        maxSize = work + 2 * overhang;
    }
    minTrack = std::min(least, std::max(0, work));
}

} // namespace

void ApplyGameWindowLimits(WindowLimits& limits, const MonitorArea& area)
{
    LimitSide(limits.maxPosition.x, limits.maxSize.x, limits.minTrackSize.x, limits.maxTrackSize.x,
              area.work.left - area.monitor.left, area.work.Width(), kGameMaxWidth, kGameMinWidth);
    LimitSide(limits.maxPosition.y, limits.maxSize.y, limits.minTrackSize.y, limits.maxTrackSize.y,
              area.work.top - area.monitor.top, area.work.Height(), kGameMaxHeight, kGameMinHeight);
}

WindowLimits::Size CentreInWorkArea(int width, int height, const ScreenRect& work)
{
    return {work.left + std::max(0, (work.Width() - width) / 2),
            work.top + std::max(0, (work.Height() - height) / 2)};
}
