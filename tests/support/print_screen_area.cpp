// Prints the primary monitor as Wine's programs see it, on one line:
//   <width> <height> <work left> <work top> <work right> <work bottom>
// The end-to-end tests read it after changing the screen's size, to know
// when Wine has caught up.
#include <windows.h>

#include <cstdio>

int wmain()
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    const POINT origin = {0, 0};
    if (!::GetMonitorInfoW(::MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &info))
        return 1;
    std::printf("%ld %ld %ld %ld %ld %ld\n", info.rcMonitor.right - info.rcMonitor.left,
                info.rcMonitor.bottom - info.rcMonitor.top, info.rcWork.left, info.rcWork.top,
                info.rcWork.right, info.rcWork.bottom);
    std::fflush(stdout);
    return 0;
}
