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

TEST(GameWindowLimits, MaximizedAtMost1500By900CentredAndNeverSmallerThan1004By630)
{
    struct Case {
        int cx, cy;
        WindowLimits::Size maxPosition, maxSize, maxTrackSize;
    };
    const Case cases[] = {
        {1920, 1080, {210, 90}, {1500, 900}, {1500, 900}},
        {2560, 1440, {530, 270}, {1500, 900}, {1500, 900}},
        // Smaller screens: maximizing fills them.
        {1366, 768, {-8, -8}, {1382, 784}, {1392, 794}},
        {1024, 600, {-8, -8}, {1040, 616}, {1050, 626}},
        // Exactly the maximum is not limited; one pixel more is.
        {1500, 900, {-8, -8}, {1516, 916}, {1526, 926}},
        {1501, 901, {0, 0}, {1500, 900}, {1500, 900}},
        {1503, 903, {1, 1}, {1500, 900}, {1500, 900}},
        // Each side on its own.
        {2560, 800, {530, -8}, {1500, 816}, {1500, 826}},
        {1280, 1024, {-8, 62}, {1296, 900}, {1306, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cx << " x " << c.cy);
        WindowLimits limits = SystemProposal(c.cx, c.cy);
        ApplyGameWindowLimits(limits, c.cx, c.cy);
        EXPECT_EQ(limits.maxPosition, c.maxPosition);
        EXPECT_EQ(limits.maxSize, c.maxSize);
        EXPECT_EQ(limits.maxTrackSize, c.maxTrackSize);
        // Even where the screen is smaller than that.
        EXPECT_EQ(limits.minTrackSize, (WindowLimits::Size{1004, 630}));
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
