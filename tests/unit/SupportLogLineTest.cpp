/*
 * Checks how a support log line is built, when the log counts as full, how much of its tail is
 * kept, and how events are worded before they are logged. The line tests compare whole UTF-8
 * strings, including the CR LF ending, so a change of spacing or padding shows up. The size tests
 * work on plain numbers and strings and need no log on disk. The event tests fix what is left out:
 * queries, fragments and unknown command line words.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/SupportLogLine.h"

namespace {

// Single-digit fields and a two-digit millisecond value make the zero padding visible: 9, 5, 7 and
// 42 must come out as 09:05:07.042.
const SupportLogTime kTime = {2025, 3, 4, 9, 5, 7, 42};

TEST(SupportLogLine, TimeProcessAndEventOnOneUtf8Line)
{
    struct Case {
        const char* name;
        SupportLogTime time;
        unsigned long pid;
        std::wstring event;
        std::string line;
    };
    // CR and LF each become one space, which is why two stand between a and b in the expected
    // line. The literals are split after \x7f, \x2028 and \x85 because the letter that follows is
    // a hex digit and would otherwise join the escape.
    const Case cases[] = {
        {"plain", kTime, 1234, L"start: plain start",
         "2025-03-04T09:05:07.042Z [1234] start: plain start\r\n"},
        {"widest fields",
         {9999, 12, 31, 23, 59, 59, 999},
         4294967295ul,
         L"x",
         "9999-12-31T23:59:59.999Z [4294967295] x\r\n"},
        {"empty event", kTime, 0, L"", "2025-03-04T09:05:07.042Z [0] \r\n"},
        // A line stays a line, whatever the event holds.
        {"line breaks and tabs", kTime, 7,
         L"a\r\nb\tc\x7f"
         L"d\x2028"
         L"e",
         "2025-03-04T09:05:07.042Z [7] a  b c d e\r\n"},
        {"C1 controls", kTime, 7,
         L"a\x85"
         L"b",
         "2025-03-04T09:05:07.042Z [7] a b\r\n"},
        {"two and three byte UTF-8", kTime, 7, L"caf\xe9 \x20ac",
         "2025-03-04T09:05:07.042Z [7] caf\xc3\xa9 \xe2\x82\xac\r\n"},
        {"unpaired surrogate", kTime, 7, std::wstring(1, static_cast<wchar_t>(0xD800)) + L"z",
         "2025-03-04T09:05:07.042Z [7] \xef\xbf\xbdz\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSupportLogLine(c.time, c.pid, c.event), c.line) << c.name;
}

TEST(SupportLogLine, CharacterOutsideTheBasicPlaneIsFourBytes)
{
    // One unit natively (UTF-32), a surrogate pair on Windows: the same bytes.
    EXPECT_EQ(FormatSupportLogLine(kTime, 1, L"\U0001F600"),
              "2025-03-04T09:05:07.042Z [1] \xf0\x9f\x98\x80\r\n");
}

TEST(SupportLogLine, LongEventIsCutAtTheLimit)
{
    // The limit counts the characters of the event alone, not the head. An event of exactly the
    // limit stays whole; one more character brings the cut and the three dots.
    const std::string head = "2025-03-04T09:05:07.042Z [1] ";
    EXPECT_EQ(FormatSupportLogLine(kTime, 1, std::wstring(kSupportLogEventLimit, L'x')),
              head + std::string(kSupportLogEventLimit, 'x') + "\r\n");
    EXPECT_EQ(FormatSupportLogLine(kTime, 1, std::wstring(kSupportLogEventLimit + 1, L'x')),
              head + std::string(kSupportLogEventLimit, 'x') + "...\r\n");
    // The 5 is the three dots plus CR LF, so even 100000 characters give a line of bounded size.
    EXPECT_EQ(FormatSupportLogLine(kTime, 1, std::wstring(100000, L'x')).size(),
              head.size() + kSupportLogEventLimit + 5);
}

TEST(SupportLogBound, FullOnlyWhenTheLineWouldPassTheLimit)
{
    struct Case {
        std::uint64_t logSize;
        std::size_t lineSize;
        bool full;
    };
    const std::uint64_t limit = 1000;
    // Full means the log already holds something and log plus line exceed the limit: 990 + 10 =
    // 1000 still fits, 991 + 10 = 1001 does not. Without the exception for an empty log, a 5000
    // byte line could never be written.
    const Case cases[] = {
        {0, 10, false},                    // nothing to drop
        {0, 5000, false},                  // an empty log takes any line
        {990, 10, false},                  // exactly the limit
        {991, 10, true},                   // one byte over
        {1000, 1, true},  {5000, 0, true}, // grown past the limit by a writer that could not wait
        {1, 999, false},  {1, 1000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSupportLogFull(c.logSize, c.lineSize, limit), c.full) << c.logSize << " + " << c.lineSize;
}

TEST(SupportLogBound, TheKeptHalfStartsAtALineStart)
{
    const std::pair<std::string, std::string> cases[] = {
        {"rt of a line\r\nB\r\nC\r\n", "B\r\nC\r\n"},
        {"\nB\r\n", "B\r\n"},       // the tail starts right at a line end
        {"A\r\n", ""},              // one line: dropped with the half it started in
        {"no line end at all", ""}, // a tail inside one long line keeps nothing
        {"", ""},
    };
    // The function returns a count of bytes from the end, not an offset. In the first row the 14
    // bytes through the first line feed go and 6 of 20 stay. A result of 0 makes substr start at
    // the very end, which is valid and gives an empty string.
    for (const auto& [tail, kept] : cases)
        EXPECT_EQ(tail.substr(tail.size() - SupportLogKeptBytes(tail)), kept) << tail;
}

TEST(SupportLogEvents, AddressesLoseTheirQueryAndFragment)
{
    // The cut falls at whichever of ? and # comes first, so in #token=abc?x the token goes too.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"http://127.0.0.1:8080/updates/version.txt?rand=42", L"http://127.0.0.1:8080/updates/version.txt"},
        {L"https://h/files/new.exe?rand=1&session=abc", L"https://h/files/new.exe"},
        {L"https://h/page#token=abc?x", L"https://h/page"},
        {L"https://h/plain", L"https://h/plain"},
        {L"", L""},
    };
    for (const auto& [address, logged] : cases)
        EXPECT_EQ(AddressWithoutQuery(address), logged);
}

TEST(SupportLogEvents, StartNamesOnlyAKnownVerbAndTheItemCount)
{
    struct Case {
        std::vector<std::wstring> items;
        std::wstring event;
    };
    // No item or a single one is a plain start. From two items on, the second is taken as the verb
    // and the count covers the whole list, so the relaunch with one extra item reports 4.
    const Case cases[] = {
        {{}, L"start: plain start"},
        {{L"C:\\Games\\Tarnwick.exe"}, L"start: plain start"},
        {{L"Norvale1.0", L"StartNewVersion", L"C:\\Users\\Ann\\Tarnwick.exe"},
         L"start: relaunch, verb StartNewVersion, 3 items"},
        {{L"Norvale1.0", L"refresh", L"C:\\x.exe", L"extra"}, L"start: relaunch, verb refresh, 4 items"},
        // Anything else on the command line stays out of the log.
        {{L"C:\\Tarnwick.exe", L"/RestartByRestartManager:4F2A"}, L"start: relaunch, verb other, 2 items"},
        {{L"Norvale1.0", L"restart", L"C:\\x.exe"}, L"start: relaunch, verb other, 3 items"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeStartCommandLine(c.items), c.event);
}

TEST(SupportLogEvents, StatusCodesInTheSystemsForm)
{
    EXPECT_EQ(FormatStatusCode(0x800C0005ul), L"0x800C0005");
    EXPECT_EQ(FormatStatusCode(0), L"0x00000000");
    // The negative value equals 0x80020009 in 32 bits. Where unsigned long has 64 bits the cast
    // also sets the upper half, so the formatter must print just the low eight digits.
    EXPECT_EQ(FormatStatusCode(static_cast<unsigned long>(-2147352567L)), L"0x80020009");
}

} // namespace
