#include "game/GameWindowLimits.h"

void ApplyGameWindowLimits(WindowLimits& limits, int screenWidth, int screenHeight)
{
    if (screenWidth > kGameMaxWidth) {
        limits.maxPosition.x = (screenWidth - kGameMaxWidth) / 2;
        limits.maxSize.x = kGameMaxWidth;
        limits.maxTrackSize.x = kGameMaxWidth;
    }
    if (screenHeight > kGameMaxHeight) {
        limits.maxPosition.y = (screenHeight - kGameMaxHeight) / 2;
        limits.maxSize.y = kGameMaxHeight;
        limits.maxTrackSize.y = kGameMaxHeight;
    }
    limits.minTrackSize = {kGameMinWidth, kGameMinHeight};
}
