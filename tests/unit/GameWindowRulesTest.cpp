// Rules of the game window that need no window: its size limits for a given
// screen and the Flash player version check.
#include <gtest/gtest.h>

#include <string>

#include "game/GameWindowLimits.h"
#include "game/PlayerVersion.h"

namespace {

// What the system proposes for a maximized window on a screen of cx x cy
// with an 8-pixel sizing frame.
WindowLimits SystemProposal(int cx, int cy)
{
    WindowLimits limits;
    limits.maxSize = {cx + 16, cy + 16};
    limits.maxPosition = {-8, -8};
    limits.minTrackSize = {136, 39};
    limits.maxTrackSize = {cx + 26, cy + 26};
    return limits;
}

TEST(GameWindowLimits, MaximizedAtMost1500By900CentredInTheWorkArea)
{
    struct Case {
        const char* what;
        ScreenRect monitor, work;
        WindowLimits::Size maxPosition, maxSize, maxTrackSize, minTrackSize;
    };
    const Case cases[] = {
        {"1920 x 1080",
         {0, 0, 1920, 1080},
         {0, 0, 1920, 1080},
         {210, 90},
         {1500, 900},
         {1500, 900},
         {1004, 630}},
        {"2560 x 1440",
         {0, 0, 2560, 1440},
         {0, 0, 2560, 1440},
         {530, 270},
         {1500, 900},
         {1500, 900},
         {1004, 630}},
        // Centred in what the taskbar leaves, wherever it sits.
        {"taskbar below",
         {0, 0, 1920, 1080},
         {0, 0, 1920, 1040},
         {210, 70},
         {1500, 900},
         {1500, 900},
         {1004, 630}},
        {"taskbar above",
         {0, 0, 1920, 1080},
         {0, 40, 1920, 1080},
         {210, 110},
         {1500, 900},
         {1500, 900},
         {1004, 630}},
        {"taskbar left",
         {0, 0, 1920, 1080},
         {60, 0, 1920, 1080},
         {240, 90},
         {1500, 900},
         {1500, 900},
         {1004, 630}},
        // Smaller work areas: maximizing fills them, the frame outside.
        {"1366 x 768", {0, 0, 1366, 768}, {0, 0, 1366, 768}, {-8, -8}, {1382, 784}, {1392, 794}, {1004, 630}},
        {"1366 x 768, taskbar below",
         {0, 0, 1366, 768},
         {0, 0, 1366, 728},
         {-8, -8},
         {1382, 744},
         {1392, 794},
         {1004, 630}},
        {"1024 x 600", {0, 0, 1024, 600}, {0, 0, 1024, 600}, {-8, -8}, {1040, 616}, {1050, 626}, {1004, 600}},
        // 1280 x 800 at 125 %, and 1920 x 1080 at 175 %: the work area
        // is lower than the smallest tracking height.
        {"1024 x 592 above the taskbar",
         {0, 0, 1024, 640},
         {0, 0, 1024, 592},
         {-8, -8},
         {1040, 608},
         {1050, 666},
         {1004, 592}},
        {"1097 x 590 below a taskbar",
         {0, 0, 1097, 617},
         {0, 27, 1097, 617},
         {-8, 19},
         {1113, 606},
         {1123, 643},
         {1004, 590}},
        {"a work area smaller than the smallest size",
         {0, 0, 900, 500},
         {0, 0, 900, 500},
         {-8, -8},
         {916, 516},
         {926, 526},
         {900, 500}},
        // Exactly the maximum is not limited; one pixel more is.
        {"1500 x 900", {0, 0, 1500, 900}, {0, 0, 1500, 900}, {-8, -8}, {1516, 916}, {1526, 926}, {1004, 630}},
        {"1501 x 901", {0, 0, 1501, 901}, {0, 0, 1501, 901}, {0, 0}, {1500, 900}, {1500, 900}, {1004, 630}},
        {"1503 x 903", {0, 0, 1503, 903}, {0, 0, 1503, 903}, {1, 1}, {1500, 900}, {1500, 900}, {1004, 630}},
        // Each side on its own.
        {"2560 x 800",
         {0, 0, 2560, 800},
         {0, 0, 2560, 800},
         {530, -8},
         {1500, 816},
         {1500, 826},
         {1004, 630}},
        {"1280 x 1024",
         {0, 0, 1280, 1024},
         {0, 0, 1280, 1024},
         {-8, 62},
         {1296, 900},
         {1306, 900},
         {1004, 630}},
        // Other monitors: the position stays relative to the monitor.
        {"a monitor right of the primary",
         {1920, 0, 4480, 1440},
         {1920, 0, 4480, 1400},
         {530, 250},
         {1500, 900},
         {1500, 900},
         {1004, 630}},
        {"a monitor left of the primary",
         {-1366, 0, 0, 768},
         {-1366, 0, 0, 728},
         {-8, -8},
         {1382, 744},
         {1392, 794},
         {1004, 630}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowLimits limits = SystemProposal(c.monitor.Width(), c.monitor.Height());
        ApplyGameWindowLimits(limits, {c.monitor, c.work});
        EXPECT_EQ(limits.maxPosition, c.maxPosition);
        EXPECT_EQ(limits.maxSize, c.maxSize);
        EXPECT_EQ(limits.maxTrackSize, c.maxTrackSize);
        EXPECT_EQ(limits.minTrackSize, c.minTrackSize);
    }
}

TEST(GameWindowLimits, ARestoredWindowIsCentredWithItsTitleBarInTheWorkArea)
{
    struct Case {
        const char* what;
        int width, height;
        ScreenRect work;
        WindowLimits::Size at;
    };
    const Case cases[] = {
        {"fits", 1004, 630, {0, 0, 1920, 1040}, {458, 205}},
        {"fits below a taskbar above", 1004, 630, {0, 40, 1920, 1080}, {458, 245}},
        {"fits right of a taskbar", 1004, 630, {60, 0, 1920, 1080}, {488, 225}},
        {"a monitor left of the primary", 1004, 630, {-1366, 0, 0, 728}, {-1185, 49}},
        // Larger than the work area: its top left corner stays inside.
        {"taller", 1004, 630, {0, 0, 1024, 592}, {10, 0}},
        {"taller, below a taskbar", 1004, 630, {0, 48, 1024, 640}, {10, 48}},
        {"wider and taller", 2000, 1200, {100, 50, 1920, 1080}, {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CentreInWorkArea(c.width, c.height, c.work), c.at);
    }
}

TEST(PlayerVersion, AtLeast10_1_102_65)
{
    struct Case {
        const wchar_t* text;
        bool needsUpdate;
    };
    const Case cases[] = {
        {L"WIN 9,0,124,0", true},
        {L"WIN 10,1,85,3", true},
        {L"WIN 10,1,102,64", true},
        {L"WIN 10,0,999,999", true},
        {L"WIN 10,1,102,65", false},
        {L"WIN 10,1,102,66", false},
        {L"WIN 10,1,103,0", false},
        {L"WIN 10,3,181,14", false},
        {L"WIN 11,1,102,55", false},
        // The platform word is not looked at.
        {L"MAC 10,1,102,65", false},
        {L"LNX 9,0,0,0", true},
        {L"  X   12,0,0,1 beta", false},
        {L"WIN 10,1,102,65,7", false},
        // No readable version: the prompt, as for a player too old.
        {L"", true},
        {L"WIN", true},
        {L"WIN ", true},
        {L"10,1,102,65", true},
        {L"WIN 10,1,102", true},
        {L"WIN 10,1,,65", true},
        {L"WIN 10.1.102.65", true},
        {L"WIN 10, 1,102,65", true},
        {L"WIN -10,1,102,65", true},
        {L"WIN 99999999999,0,0,0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PlayerNeedsUpdate(c.text), c.needsUpdate);
    }
}

TEST(PlayerVersion, ReadsTheFourNumbersAfterThePlatformWord)
{
    EXPECT_EQ(ParsePlayerVersion(L"WIN 10,3,181,14"), (PlayerVersionNumbers{10, 3, 181, 14}));
    EXPECT_EQ(ParsePlayerVersion(L"WIN 4294967295,0,1,2"), (PlayerVersionNumbers{4294967295u, 0, 1, 2}));
    EXPECT_EQ(ParsePlayerVersion(L"WIN 4294967296,0,1,2"), std::nullopt);
    EXPECT_EQ(ParsePlayerVersion(L"WIN\t007,01,0102,065"), (PlayerVersionNumbers{7, 1, 102, 65}));
}

} // namespace
