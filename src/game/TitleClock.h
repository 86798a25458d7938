// The clock of the game window's title bar. Its value is a count of seconds
// that normally follows the local time of day; the movie may set it ahead
// ("SyncDesktopTimer"), and it then stays until the local time passes it;
// at each change of the local date it drops by a day.
#pragma once
#include <cstdint>
#include <string>

// Local time of day in seconds: hour x 3600 + minute x 60 + second.
std::int32_t SecondsOfDay(int hour, int minute, int second);

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, so
// that two local dates give the number of days between them.
std::int32_t DayNumber(int year, int month, int day);

// The clock timer's rule. daysPassed is the local date's change since the
// previous tick: each day forward takes 86,400 seconds off the clock (a date
// moved back takes one day off), so a value set ahead for the day follows the
// local time of day across midnight. Then the local time replaces the clock
// when it is later (signed comparison), so the clock never runs behind it.
std::int32_t AdvanceClock(std::int32_t clockSeconds, std::int32_t localSeconds, std::int32_t daysPassed = 0);

// "HH:MM:SS" of the value taken as an unsigned 32-bit number; hours are not
// reduced to a day, so 25 x 3600 reads "25:00:00".
std::wstring FormatClock(std::int32_t clockSeconds);

// The publisher that shows no clock in its title bar (compared exactly).
inline constexpr wchar_t kPublisherWithoutClock[] = L"revuduvuzavozo";
bool PublisherShowsClock(const std::wstring& publisher);

// What the title bar shows: the window text, and unless the publisher does
// without, four spaces and the clock.
std::wstring BuildTitleBarText(const std::wstring& windowText, const std::wstring& publisher,
                               std::int32_t clockSeconds);
