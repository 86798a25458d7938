// The clock argument of "SyncDesktopTimer": read like the C library's
// wide-text-to-long conversion with a 32-bit long, then advanced by the
// local time and shown in the title bar.
// Input: argument text, 0xFF, window text.
#include <cwchar>
#include <limits>

#include "FuzzText.h"
#include "game/FlashCommand.h"
#include "game/TitleClock.h"

namespace {

// The C library's own reading, brought to the 32-bit range as a 32-bit
// long would have been.
std::int32_t LibraryReading(const std::wstring& text)
{
    const long long value = std::wcstoll(text.c_str(), nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// "HH:MM:SS" with at least two digits of hours, read back as seconds.
bool ReadClockText(const std::wstring& text, std::uint64_t& seconds)
{
    const std::size_t colon = text.find(L':');
    if (colon == std::wstring::npos || colon < 2 || text.size() != colon + 6 || text[colon + 3] != L':')
        return false;
    std::uint64_t hours = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!IsDigit(text[i]))
            return false;
        hours = hours * 10 + static_cast<std::uint64_t>(text[i] - L'0');
    }
    const wchar_t* m = text.c_str() + colon + 1;
    const wchar_t* s = text.c_str() + colon + 4;
    if (!IsDigit(m[0]) || !IsDigit(m[1]) || !IsDigit(s[0]) || !IsDigit(s[1]))
        return false;
    const unsigned minutes = static_cast<unsigned>((m[0] - L'0') * 10 + (m[1] - L'0'));
    const unsigned secs = static_cast<unsigned>((s[0] - L'0') * 10 + (s[1] - L'0'));
    if (minutes > 59 || secs > 59)
        return false;
    seconds = hours * 3600 + minutes * 60 + secs;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::wstring> texts = fuzz::SplitTexts(data, size, 2);
    const std::wstring& argument = texts[0];

    // wcstoll stops at the first NUL, as the conversion of a C string does.
    const std::wstring asCString = argument.substr(0, argument.find(L'\0'));
    const std::int32_t clock = ParseClockSeconds(asCString);
    FUZZ_CHECK(clock == LibraryReading(asCString));
    FUZZ_CHECK(ParseClockSeconds(argument) == clock);
    // The number's own decimal text reads back as the same number.
    FUZZ_CHECK(ParseClockSeconds(std::to_wstring(clock)) == clock);

    // The title bar shows the value as an unsigned count of seconds.
    const std::wstring shown = FormatClock(clock);
    std::uint64_t seconds = 0;
    FUZZ_CHECK(ReadClockText(shown, seconds));
    FUZZ_CHECK(seconds == static_cast<std::uint32_t>(clock));
    FUZZ_CHECK(shown.size() <= 13); // "1193046:28:15" is the longest

    // The local time never moves the clock back.
    const std::int32_t local = SecondsOfDay(static_cast<int>(size % 24), static_cast<int>(size % 60),
                                            static_cast<int>((size / 60) % 60));
    const std::int32_t advanced = AdvanceClock(clock, local);
    FUZZ_CHECK(advanced >= clock && advanced >= local && (advanced == clock || advanced == local));

    const std::wstring& windowText = texts[1];
    const std::wstring title = BuildTitleBarText(windowText, L"Kestrune", clock);
    FUZZ_CHECK(title == windowText + L"    " + shown);
    FUZZ_CHECK(BuildTitleBarText(windowText, kPublisherWithoutClock, clock) == windowText);
    return 0;
}
