/*
 * Builds the support log's text and works out its size rules without touching a file. A line is an
 * ASCII head, then the event, cleaned and converted one code point at a time, then CR LF. Before
 * writing, the log's writer asks whether the line still fits; if not, it asks how much of the tail
 * starts at a whole line.
 */
#include "base/SupportLogLine.h"

#include <cstdio>
#include <cwchar>
#include <iterator>

#include "base/RelaunchCommandLine.h"
#include "base/Utf8.h"

namespace {

// The event as UTF-8 on one line. wchar_t is UTF-16 on Windows and UTF-32
// natively; both read the same here.
void AppendEvent(std::string& out, std::wstring_view event)
{
    const bool cut = event.size() > kSupportLogEventLimit;
    if (cut) {
        event = event.substr(0, kSupportLogEventLimit);
        // Never split a surrogate pair at the cut.
        if (!event.empty() && IsHighSurrogate(static_cast<char32_t>(event.back())))
            event.remove_suffix(1);
    }
    for (std::size_t i = 0; i < event.size(); ++i) {
        char32_t c = static_cast<char32_t>(event[i]);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) {
            c = U' ';
        } else if (IsHighSurrogate(c) && i + 1 < event.size() &&
                   IsLowSurrogate(static_cast<char32_t>(event[i + 1]))) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(event[i + 1]) - 0xDC00);
            // The low half is used up here; otherwise the next pass would write it again as
            // U+FFFD.
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || c > 0x10FFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    if (cut)
        out += "...";
}

} // namespace

std::string FormatSupportLogLine(const SupportLogTime& time, unsigned long processId, std::wstring_view event)
{
    char head[64];
    std::snprintf(head, sizeof(head), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ [%lu] ", time.year, time.month,
                  time.day, time.hour, time.minute, time.second, time.millisecond, processId);
    std::string line = head;
    AppendEvent(line, event);
    line += "\r\n";
    return line;
}

bool IsSupportLogFull(std::uint64_t logSize, std::size_t lineSize, std::uint64_t limit)
{
    // Reaching the limit exactly still fits: with 65536, a log of 65500 bytes takes a line of 36
    // but not 37.
    return logSize > 0 && logSize + lineSize > limit;
}

std::size_t SupportLogKeptBytes(std::string_view tail)
{
    // The tail usually starts inside a line: that line goes too.
    const std::size_t end = tail.find('\n');
    // "ab\ncd\n" has its first line end at 2, so 6 - 2 - 1 = 3 bytes stay.
    return end == std::string_view::npos ? 0 : tail.size() - end - 1;
}

std::wstring FormatStatusCode(unsigned long code)
{
    wchar_t text[16];
    // Where unsigned long has 64 bits, the mask keeps the text to ten characters, which the buffer
    // holds.
    std::swprintf(text, std::size(text), L"0x%08lX", code & 0xFFFFFFFFul);
    return text;
}

std::wstring AddressWithoutQuery(std::wstring_view address)
{
    // With neither mark present this is npos, and substr then keeps the whole address.
    const std::size_t end = address.find_first_of(L"?#");
    return std::wstring(address.substr(0, end));
}

std::wstring DescribeStartCommandLine(const std::vector<std::wstring>& items)
{
    if (items.size() <= 1)
        return L"start: plain start";
    std::wstring verb = L"other";
    for (const wchar_t* known : {RelaunchVerb::StartNewVersion, RelaunchVerb::ReStart, RelaunchVerb::Refresh,
                                 RelaunchVerb::ExitGameToLogin, RelaunchVerb::StartTempPathFile}) {
        if (items[1] == known)
            verb = known;
    }
    return L"start: relaunch, verb " + verb + L", " + std::to_wstring(items.size()) + L" items";
}
