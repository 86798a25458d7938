// The clock of the game window's title bar. Its value is a count of seconds
// that normally follows the local time of day; the movie may set it ahead
// ("SyncDesktopTimer"), and it then stays until the local time passes it.
#pragma once
#include <cstdint>
#include <string>

// Local time of day in seconds: hour x 3600 + minute x 60 + second.
std::int32_t SecondsOfDay(int hour, int minute, int second);

// The clock timer's rule: the local time replaces the clock only when it is
// later (signed comparison), so the clock never runs behind the local time.
std::int32_t AdvanceClock(std::int32_t clockSeconds, std::int32_t localSeconds);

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
