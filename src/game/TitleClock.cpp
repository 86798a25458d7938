/*
 * Does the arithmetic behind the title-bar clock and keeps no state: the caller passes in the
 * clock, the local time and the days passed. The difference of two DayNumber results serves
 * AdvanceClock as daysPassed, and BuildTitleBarText appends what FormatClock makes of the value.
 */
#include "game/TitleClock.h"

#include <cwchar>

std::int32_t SecondsOfDay(int hour, int minute, int second)
{
    return hour * 3600 + minute * 60 + second;
}

std::int32_t DayNumber(int year, int month, int day)
{
    // Days from civil (H. Hinnant): years start in March, so the leap day
    // comes last.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    // Rounds down for negative years too: -1 gives era -1 and year 399 within it, where plain
    // division would give era 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    // Counted from March 1, which gives 0; January 1 gives 306.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int32_t>(era * 146097 + dayOfEra - 719468);
}

std::int32_t AdvanceClock(std::int32_t clockSeconds, std::int32_t localSeconds, std::int32_t daysPassed)
{
    std::int64_t clock = clockSeconds;
    if (daysPassed != 0) {
        const std::int64_t days = daysPassed > 0 ? daysPassed : 1;
        // A clock of 90000 with one day passed becomes 3600, and stays there while the local time
        // is earlier.
        clock -= days * 86400;
    }
    // Widened: a value near the lowest would wrap when a day is taken off.
    return localSeconds > clock ? localSeconds : static_cast<std::int32_t>(clock);
}

std::wstring FormatClock(std::int32_t clockSeconds)
{
    // The value -1 reads "1193046:28:15", the longest kind of result, and fits the buffer.
    const auto value = static_cast<std::uint32_t>(clockSeconds);
    const unsigned hours = value / 3600;
    const unsigned minutes = value % 3600 / 60;
    const unsigned seconds = value % 60;
    wchar_t text[32] = {};
    std::swprintf(text, sizeof text / sizeof text[0], L"%02u:%02u:%02u", hours, minutes, seconds);
    return text;
}

bool PublisherShowsClock(const std::wstring& publisher)
{
    return publisher != kPublisherWithoutClock;
}

std::wstring BuildTitleBarText(const std::wstring& windowText, const std::wstring& publisher,
                               std::int32_t clockSeconds)
{
    if (!PublisherShowsClock(publisher))
        return windowText;
    return windowText + L"    " + FormatClock(clockSeconds);
}
