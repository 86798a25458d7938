#include "game/TitleClock.h"

#include <cwchar>

std::int32_t SecondsOfDay(int hour, int minute, int second)
{
    return hour * 3600 + minute * 60 + second;
}

std::int32_t AdvanceClock(std::int32_t clockSeconds, std::int32_t localSeconds)
{
    return localSeconds > clockSeconds ? localSeconds : clockSeconds;
}

std::wstring FormatClock(std::int32_t clockSeconds)
{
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
