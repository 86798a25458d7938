// The game window's own title bar as plain rules: where its items lie at a
// given width, which button a point falls on, which skin image each button
// shows, and what the title and clock read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/ClientIdentity.h"
#include "game/FlashCommand.h"
#include "controls/MovieRequest.h"
#include "game/TitleBarLayout.h"
#include "game/TitleBarSkin.h"
#include "game/TitleClock.h"

namespace {

::testing::AssertionResult SameRect(const TitleRect& actual, const TitleRect& expected)
{
    // Returning an AssertionResult lets EXPECT_TRUE print the actual edges on a mismatch; a plain
    // bool would report only false.
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.left << ", " << actual.top << ", " << actual.right
                                         << ", " << actual.bottom << ")";
}

TEST(TitleBarLayout, EveryRectangleAtTheMaximizedWidth)
{
    // Close ends one pixel short of the width, at 1499. Maximize, minimize, hide and sound follow
    // to its left, each 28 wide and touching the next, so one button's left edge is its
    // neighbour's right edge. Settings stands apart: 15 pixels separate its right edge at 1339
    // from sound at 1354.
    const TitleBarLayout layout = TitleBarLayout::ForWidth(1500);
    EXPECT_TRUE(SameRect(layout.icon, {10, 6, 27, 20}));
    EXPECT_TRUE(SameRect(layout.close, {1466, 0, 1499, 26}));
    EXPECT_TRUE(SameRect(layout.maximize, {1438, 0, 1466, 25}));
    EXPECT_TRUE(SameRect(layout.minimize, {1410, 0, 1438, 25}));
    EXPECT_TRUE(SameRect(layout.hide, {1382, 0, 1410, 25}));
    EXPECT_TRUE(SameRect(layout.sound, {1354, 0, 1382, 25}));
    EXPECT_TRUE(SameRect(layout.settings, {1295, 4, 1339, 23}));
}

TEST(TitleBarLayout, ButtonsFollowTheRightEdgeAndKeepTheirSizes)
{
    for (int width : {1004, 1366, 1920}) {
        SCOPED_TRACE(width);
        const TitleBarLayout layout = TitleBarLayout::ForWidth(width);
        // The layout at 1500 serves as the reference, and other widths may only slide the buttons
        // sideways. At 1004 the shift is -496, so close moves from 1466..1499 to 970..1003 while
        // top and bottom stay. The icon is tied to the left edge and must not move at all.
        const int shift = width - 1500;
        const TitleBarLayout wide = TitleBarLayout::ForWidth(1500);
        for (TitleBarButton b :
             {TitleBarButton::Close, TitleBarButton::MaximizeRestore, TitleBarButton::Minimize,
              TitleBarButton::Hide, TitleBarButton::Sound, TitleBarButton::Settings}) {
            const TitleRect& at1500 = wide.RectOf(b);
            EXPECT_TRUE(SameRect(layout.RectOf(b),
                                 {at1500.left + shift, at1500.top, at1500.right + shift, at1500.bottom}))
                << static_cast<int>(b);
        }
        EXPECT_TRUE(SameRect(layout.icon, wide.icon));
    }
}

TEST(TitleBarLayout, HitTestAtTheMaximizedWidth)
{
    const TitleBarLayout layout = TitleBarLayout::ForWidth(1500);
    struct Case {
        int x, y;
        TitleBarButton expected;
    };
    // Because neighbours share an edge, leaving out the right edge gives each point on it to one
    // button only: 1466 is close and 1465 is maximize, 1438 is maximize and 1437 is minimize.
    // Making the right edge inclusive would let two buttons claim the same column.
    const Case cases[] = {
        // Left and top edges belong to a button, right and bottom do not.
        {1466, 0, TitleBarButton::Close},
        {1498, 25, TitleBarButton::Close},
        {1499, 10, TitleBarButton::None},
        {1470, 26, TitleBarButton::None},
        {1465, 0, TitleBarButton::MaximizeRestore},
        {1438, 10, TitleBarButton::MaximizeRestore},
        {1440, 25, TitleBarButton::None}, // Maximize is a row shorter than Close
        {1437, 24, TitleBarButton::Minimize},
        {1410, 0, TitleBarButton::Minimize},
        {1409, 0, TitleBarButton::Hide},
        {1382, 12, TitleBarButton::Hide},
        {1381, 12, TitleBarButton::Sound},
        {1354, 24, TitleBarButton::Sound},
        {1353, 12, TitleBarButton::None}, // the gap between Settings and Sound
        {1339, 12, TitleBarButton::None},
        {1338, 22, TitleBarButton::Settings},
        {1295, 4, TitleBarButton::Settings},
        {1295, 3, TitleBarButton::None},
        {1300, 23, TitleBarButton::None},
        {1294, 10, TitleBarButton::None},
        {12, 8, TitleBarButton::None}, // the icon is no button
        {700, 10, TitleBarButton::None},
        {1470, 100, TitleBarButton::None}, // the client area below
        {-1, 0, TitleBarButton::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(layout.HitTest(c.x, c.y), c.expected);
    }
    // Before the first frame calculation every rectangle is empty.
    EXPECT_EQ(TitleBarLayout{}.HitTest(0, 0), TitleBarButton::None);
}

TEST(TitleBarSkin, RegionOfEachButtonAndState)
{
    struct Case {
        TitleBarButton button;
        bool maximized, soundOn;
        SkinRegion normal, hover;
    };
    // A hover image has the same size and column as its normal one and lies lower in the skin: 29
    // rows for most buttons (35 to 64), but 21 for settings (39 to 60). Maximize moves from column
    // 28 to 56 once the window is maximized, and sound has its own columns, 167 and 196. None
    // yields an empty region.
    const Case cases[] = {
        {TitleBarButton::Minimize, false, true, {0, 35, 29, 26}, {0, 64, 29, 26}},
        {TitleBarButton::MaximizeRestore, false, true, {28, 35, 28, 26}, {28, 64, 28, 26}},
        {TitleBarButton::MaximizeRestore, true, true, {56, 35, 28, 26}, {56, 64, 28, 26}},
        {TitleBarButton::Close, true, false, {84, 35, 33, 26}, {84, 64, 33, 26}},
        {TitleBarButton::Settings, false, false, {120, 39, 44, 19}, {120, 60, 44, 19}},
        {TitleBarButton::Sound, false, false, {167, 35, 28, 26}, {167, 64, 28, 26}},
        {TitleBarButton::Sound, true, true, {196, 35, 28, 26}, {196, 64, 28, 26}},
        {TitleBarButton::Hide, true, false, {225, 35, 28, 26}, {225, 64, 28, 26}},
        {TitleBarButton::None, false, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(c.button) << " maximized " << c.maximized << " sound " << c.soundOn);
        // The second argument selects the hover image; the other arguments stay the same, so the
        // two checks differ in nothing else.
        EXPECT_EQ(TitleSkinRegion(c.button, false, c.maximized, c.soundOn), c.normal);
        EXPECT_EQ(TitleSkinRegion(c.button, true, c.maximized, c.soundOn), c.hover);
    }
    EXPECT_EQ(kTitleSkinStrip, (SkinRegion{8, 0, 3, 27}));
}

TEST(TitleClock, TimerRuleNeverRunsBehindTheLocalTime)
{
    struct Case {
        std::int32_t clock, local, expected;
    };
    const std::int32_t lastSecondOfDay = SecondsOfDay(23, 59, 59);
    // With no day change the result is the larger of the two values, compared as signed numbers:
    // 100 against 01:00:00 gives 3600, while 25 * 3600 stays even at 86399. The lowest value is
    // written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int before the minus
    // sign is applied.
    const Case cases[] = {
        // Set ahead by the movie: kept, whatever the time of day.
        {25 * 3600, lastSecondOfDay, 25 * 3600},
        {25 * 3600, 0, 25 * 3600},
        // Behind the local time: replaced at the next tick.
        {100, SecondsOfDay(1, 0, 0), 3600},
        {0, 1, 1},
        {SecondsOfDay(12, 0, 0), SecondsOfDay(12, 0, 0), SecondsOfDay(12, 0, 0)},
        // Signed: a negative value from the movie is behind any time of day.
        {-5, 0, 0},
        {-2147483647 - 1, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.clock << " at " << c.local);
        EXPECT_EQ(AdvanceClock(c.clock, c.local), c.expected);
    }
    // The last second is 86399, one less than a full day. A clock that merely follows the local
    // time therefore drops below zero when a day is taken off, and the new local time replaces it.
    EXPECT_EQ(lastSecondOfDay, 86399);
}

TEST(TitleClock, DayNumbersCountTheDaysBetweenLocalDates)
{
    struct Case {
        int year, month, day;
        std::int32_t number;
    };
    // Day 0 is 1 January 1970 and earlier dates are negative. The rows around the end of February
    // check the century rule: 2000 has a 29th, so 1 March is two days after the 28th, while 2100
    // has none and goes from 47540 straight to 47541. An error here would take the wrong number of
    // days off the title clock.
    const Case cases[] = {
        {1970, 1, 1, 0},      {1970, 1, 2, 1},       {1969, 12, 31, -1},   {2000, 2, 29, 11016},
        {2000, 3, 1, 11017},  {2023, 12, 31, 19722}, {2024, 1, 1, 19723},  {2024, 2, 28, 19781},
        {2024, 2, 29, 19782}, {2024, 3, 1, 19783},   {2100, 2, 28, 47540}, {2100, 3, 1, 47541},
        {2038, 1, 19, 24855}, {1601, 1, 1, -134774},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.number);
    }
}

TEST(TitleClock, EachNewLocalDateTakesADayOffTheClock)
{
    // A run of timer ticks, each at a local date and time; the movie may set
    // the clock before a tick. The title shows the clock after each tick.
    struct Tick {
        int year, month, day, hour, minute, second;
        const wchar_t* movieSets; // nullptr: the movie sets nothing
        const wchar_t* shown;
    };
    struct Case {
        const char* name;
        std::vector<Tick> ticks;
    };
    // A day off is 86400 seconds, and the result is then raised to the local time if it falls
    // behind. From 90000 one day leaves 3600, shown as 01:00:00 until the local time passes it.
    // From 27 February to 1 March 2024 is three days, so 270000 - 259200 = 10800, or 03:00:00. For
    // the date moved back, 100000 - 86400 = 13600 is behind 08:00:01, so the local time shows;
    // without the day off it would still read 27:46:40.
    const Case cases[] = {
        {"movie's 25:00:00 reads 01:00:00 after midnight",
         {{2026, 3, 14, 23, 59, 58, L"90000", L"25:00:00"},
          {2026, 3, 14, 23, 59, 59, nullptr, L"25:00:00"},
          {2026, 3, 15, 0, 0, 0, nullptr, L"01:00:00"},
          {2026, 3, 15, 0, 59, 59, nullptr, L"01:00:00"},
          {2026, 3, 15, 1, 0, 1, nullptr, L"01:00:01"}}},
        {"the local time goes on from 00:00 after 23:59:59",
         {{2026, 3, 14, 23, 59, 59, nullptr, L"23:59:59"},
          {2026, 3, 15, 0, 0, 0, nullptr, L"00:00:00"},
          {2026, 3, 15, 0, 0, 1, nullptr, L"00:00:01"}}},
        {"a tick missed over midnight still lands on the local time",
         {{2026, 3, 14, 23, 59, 59, nullptr, L"23:59:59"}, {2026, 3, 15, 0, 0, 7, nullptr, L"00:00:07"}}},
        {"set ahead by days: one day off at each midnight",
         {{2026, 12, 31, 22, 0, 0, L"266400", L"74:00:00"},
          {2027, 1, 1, 0, 0, 0, nullptr, L"50:00:00"},
          {2027, 1, 2, 0, 0, 0, nullptr, L"26:00:00"},
          {2027, 1, 3, 0, 0, 0, nullptr, L"02:00:00"},
          {2027, 1, 4, 0, 0, 0, nullptr, L"00:00:00"},
          {2027, 1, 4, 0, 0, 1, nullptr, L"00:00:01"}}},
        {"a date that jumps days at once takes them all off",
         {{2024, 2, 27, 12, 0, 0, L"270000", L"75:00:00"},
          {2024, 3, 1, 0, 30, 0, nullptr, L"03:00:00"},
          {2024, 3, 1, 3, 0, 1, nullptr, L"03:00:01"}}},
        {"across a leap day",
         {{2024, 2, 28, 23, 59, 59, L"88000", L"24:26:40"}, {2024, 2, 29, 0, 0, 0, nullptr, L"00:26:40"}}},
        {"across a year's end",
         {{2024, 12, 31, 23, 0, 0, L"86500", L"24:01:40"}, {2025, 1, 1, 0, 0, 0, nullptr, L"00:01:40"}}},
        {"a date moved back still takes one day off",
         {{2026, 5, 2, 8, 0, 0, L"100000", L"27:46:40"}, {2026, 5, 1, 8, 0, 1, nullptr, L"08:00:01"}}},
        {"no day off within a date",
         {{2026, 5, 2, 0, 0, 0, L"90000", L"25:00:00"}, {2026, 5, 2, 23, 59, 59, nullptr, L"25:00:00"}}},
        {"the lowest value loses a day without wrapping",
         {{2026, 5, 1, 10, 0, 0, L"-2147483648", L"10:00:00"}, {2026, 5, 2, 0, 0, 5, nullptr, L"00:00:05"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t clock = 0;
        // Starting from the first tick's own date makes its difference zero, so no day comes off
        // before a date has changed.
        std::int32_t day = DayNumber(c.ticks.front().year, c.ticks.front().month, c.ticks.front().day);
        for (const Tick& t : c.ticks) {
            SCOPED_TRACE(::testing::Message() << t.year << "-" << t.month << "-" << t.day << " " << t.hour
                                              << ":" << t.minute << ":" << t.second);
            // The movie's value goes in before the clock advances, so the same tick can still
            // raise it to the local time.
            if (t.movieSets)
                clock = ParseClockSeconds(t.movieSets);
            const std::int32_t today = DayNumber(t.year, t.month, t.day);
            // The difference is positive for a later date, zero within a date and negative when
            // the date was moved back, and AdvanceClock has to handle all three.
            clock = AdvanceClock(clock, SecondsOfDay(t.hour, t.minute, t.second), today - day);
            // The date must be remembered after each tick. Otherwise the next tick on the same
            // date would take the day off again, and 01:00:00 would not hold through the first
            // hour.
            day = today;
            EXPECT_EQ(FormatClock(clock), t.shown);
        }
    }
}

TEST(TitleClock, TextTakesTheValueAsUnsignedWithoutWrappingHours)
{
    struct Case {
        std::int32_t seconds;
        const wchar_t* text;
    };
    // Hours are padded to two digits but grow beyond that and do not wrap at 24 or 100. As
    // unsigned, -1 is 4294967295, which is 1193046 hours and 1695 seconds, hence 28:15 at the end.
    // The text therefore has no minus sign.
    const Case cases[] = {
        {0, L"00:00:00"},
        {59, L"00:00:59"},
        {61, L"00:01:01"},
        {3600, L"01:00:00"},
        {86399, L"23:59:59"},
        {25 * 3600, L"25:00:00"},
        {100 * 3600 + 5, L"100:00:05"},
        // Negative values read as their unsigned 32-bit counterparts.
        {-1, L"1193046:28:15"},
        {-2147483647 - 1, L"596523:14:08"},
        {2147483647, L"596523:14:07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FormatClock(c.seconds), c.text);
    }
}

TEST(TitleClock, PublisherWordDecidesWhetherTheClockShows)
{
    struct Case {
        const wchar_t* publisher;
        bool showsClock;
    };
    const Case cases[] = {
        {L"revuduvuzavozo", false},
        // Compared exactly: case, blanks and near misses all show the clock.
        {L"Revuduvuzavozo", true},
        {L"revuduvuzavozo ", true},
        {L" revuduvuzavozo", true},
        {L"revuduvuzavoz", true},
        {L"", true},
        {L"Kestrune", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.publisher);
        // The expected title checks the same decision a second time through the text. When the
        // clock is hidden the four separating spaces must go with it, leaving exactly the title.
        EXPECT_EQ(PublisherShowsClock(c.publisher), c.showsClock);
        EXPECT_EQ(BuildTitleBarText(L"Realm 3", c.publisher, 3600),
                  c.showsClock ? L"Realm 3    01:00:00" : L"Realm 3");
    }
    // The client's own publisher always shows the clock.
    EXPECT_TRUE(PublisherShowsClock(theIdentity.GetPublisher()));
    // Before the movie sets a title the window text is empty: the clock alone.
    EXPECT_EQ(BuildTitleBarText(L"", L"Kestrune", 0), L"    00:00:00");
}

TEST(TitleClock, MovieSetsTheClockThroughSyncDesktopTimer)
{
    // The movie's request, as the bridge reads it, then the timer ticking at
    // the last second of the day.
    struct Case {
        const wchar_t* argument;
        std::int32_t local;
        const wchar_t* title;
    };
    // 3600 appears twice to show both outcomes: at 00:30:00 (1800) the movie's value is ahead and
    // stays, at 08:15:30 (29730) it is behind and gives way. Text that is no number must not end
    // up ahead of the local time, so the title reads 00:00:09. The sign of -60 has to survive
    // parsing, since as an unsigned value it would be far ahead of 0.
    const Case cases[] = {
        {L"90000", SecondsOfDay(23, 59, 59), L"Realm    25:00:00"},
        {L"3600", SecondsOfDay(0, 30, 0), L"Realm    01:00:00"},
        {L"3600", SecondsOfDay(8, 15, 30), L"Realm    08:15:30"},
        {L"letters", SecondsOfDay(0, 0, 9), L"Realm    00:00:09"},
        {L"-60", 0, L"Realm    00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::wstring request = BuildMovieRequest(L"SyncDesktopTimer", c.argument);
        // The assertion ends the test at once if the command is not recognised, because the value
        // read from such a request would say nothing about the clock.
        ASSERT_EQ(FindFlashCommand(request), FlashCommand::SyncDesktopTimer);
        // The argument makes the full trip: packed into a request, extracted as text, parsed to
        // seconds, advanced against the local time and formatted into the title. A mismatch in the
        // title can thus come from any of these steps, while the earlier tests check the clock
        // steps one by one.
        const std::int32_t set = ParseClockSeconds(ExtractStringValue(request, false));
        EXPECT_EQ(BuildTitleBarText(L"Realm", L"Kestrune", AdvanceClock(set, c.local)), c.title);
    }
}

} // namespace
