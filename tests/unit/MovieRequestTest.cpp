// The text side of the movie bridge: requests to a movie, the string value
// read from a reply or a request, and the FlashCall command rule.
#include <gtest/gtest.h>

#include <string>

#include "game/FlashCommand.h"
#include "controls/MovieRequest.h"

namespace {

TEST(MovieRequest, ExactTextWithAndWithoutArgument)
{
    struct Case {
        const wchar_t* argument; // null: no argument
        const wchar_t* expected;
    };
    const Case cases[] = {
        {nullptr, L"<invoke name=\"getUnfinishedInfo\" returntype=\"xml\"><arguments></arguments></invoke>"},
        {L"", L"<invoke name=\"getUnfinishedInfo\" "
              L"returntype=\"xml\"><arguments><string></string></arguments></invoke>"},
        {L"42", L"<invoke name=\"getUnfinishedInfo\" "
                L"returntype=\"xml\"><arguments><string>42</string></arguments></invoke>"},
        {L"a&b", L"<invoke name=\"getUnfinishedInfo\" "
                 L"returntype=\"xml\"><arguments><string>a&amp;b</string></arguments></invoke>"},
        {L"<x>", L"<invoke name=\"getUnfinishedInfo\" "
                 L"returntype=\"xml\"><arguments><string>&lt;x&gt;</string></arguments></invoke>"},
        // Entities already in the text are escaped again: the movie gets the text as it was.
        {L"&amp; \"q\" 'a'|\n",
         L"<invoke name=\"getUnfinishedInfo\" returntype=\"xml\"><arguments><string>&amp;amp; \"q\" "
         L"'a'|\n</string></arguments></invoke>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument ? c.argument : L"(none)");
        const std::wstring request = c.argument ? BuildMovieRequest(L"getUnfinishedInfo", c.argument)
                                                : BuildMovieRequest(L"getUnfinishedInfo");
        EXPECT_EQ(request, c.expected);
    }
}

TEST(MovieRequest, ExtractStringValue)
{
    struct Case {
        const wchar_t* text;
        bool decode;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"<string>Leave now?</string>", false, L"Leave now?"},
        {L"<invoke name=\"SetTitleText\" returntype=\"xml\"><arguments><string>Realm "
         L"3</string></arguments></invoke>",
         false, L"Realm 3"},
        {L"<string></string>", false, L""},
        // No closing tag: empty, whatever follows.
        {L"<string>unfinished", false, L""},
        {L"<string>a</strin", false, L""},
        // Only the first string element counts.
        {L"<string>one</string><string>two</string>", false, L"one"},
        // Line breaks only when asked for; other escapes stay, entities are undone.
        {L"<string>a\\nb\\tc &amp;</string>", true, L"a\nb\\tc &"},
        // The player escapes its strings: the movie's own text comes back.
        {L"<string>Tom &amp; Jerry</string>", false, L"Tom & Jerry"},
        // Entities are undone after the line-break rule, never into it.
        {L"<string>&#92;n</string>", true, L"\\n"},
        {L"<string>a\\nb</string>", false, L"a\\nb"},
        {L"<string>a\\\\nb</string>", true, L"a\\\nb"},
        {L"<string>ends\\</string>", true, L"ends\\"},
        // No string element: the text minus its first 7 characters is searched.
        {L"<null/>", false, L""},
        {L"<undefined/>", false, L""},
        {L"1234567abc</string>", false, L"abc"},
        {L"123456</string>", false, L""},
        {L"short", false, L""},
        {L"", true, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExtractStringValue(c.text, c.decode), c.expected);
    }
}

TEST(MovieRequest, DecodeXmlEntities)
{
    const struct {
        const wchar_t* text;
        std::wstring expected;
    } cases[] = {
        {L"&amp;&lt;&gt;&quot;&apos;", L"&<>\"'"},
        {L"&#38;&#x26;&#X3C;&#0062;", L"&&<>"},
        {L"caf&#xE9; &#233;", L"caf\u00E9 \u00E9"},
        // Past 0xFFFF: the UTF-16 pair.
        {L"&#x1F600;", std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}},
        // Kept as written: decoded once only, unknown names, no ";", no
        // digits, bad digits, 0, surrogates, past the last code point,
        // bodies longer than any reference.
        {L"&amp;amp;", L"&amp;"},
        {L"&nbsp; &AMP; &amp", L"&nbsp; &AMP; &amp"},
        {L"&#; &#x; &#12a; &#xG1;", L"&#; &#x; &#12a; &#xG1;"},
        {L"&#0; &#xD800; &#x110000; &#99999999999;", L"&#0; &#xD800; &#x110000; &#99999999999;"},
        {L"&#0000000000000038;", L"&#0000000000000038;"},
        {L"& ; &&amp;", L"& ; &&"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecodeXmlEntities(c.text), c.expected);
    }
}

TEST(FlashCommand, FirstNameInTableOrderWins)
{
    const auto request = [](const std::wstring& name, const std::wstring& argument) {
        return argument.empty() ? BuildMovieRequest(name) : BuildMovieRequest(name, argument);
    };
    struct Case {
        std::wstring request;
        FlashCommand expected;
    };
    const Case cases[] = {
        {request(L"IsDesktop", L""), FlashCommand::IsDesktop},
        {request(L"ExitGameToLogin", L""), FlashCommand::ExitGameToLogin},
        {request(L"WindowReturn", L""), FlashCommand::WindowReturn},
        {request(L"SetSoundBtnOn", L""), FlashCommand::SetSoundBtnOn},
        {request(L"SetSoundBtnOff", L""), FlashCommand::SetSoundBtnOff},
        {request(L"SetTitleText", L"Realm"), FlashCommand::SetTitleText},
        {request(L"SetVerText", L"1.2"), FlashCommand::SetVerText},
        {request(L"SyncDesktopTimer", L"3600"), FlashCommand::SyncDesktopTimer},
        // An argument holding an earlier name decides.
        {request(L"SetTitleText", L"IsDesktop"), FlashCommand::IsDesktop},
        {request(L"SyncDesktopTimer", L"WindowReturn"), FlashCommand::WindowReturn},
        // Table order, not the place in the text.
        {L"SetSoundBtnOff SetSoundBtnOn", FlashCommand::SetSoundBtnOn},
        {request(L"isdesktop", L""), FlashCommand::None},
        {request(L"Unknown", L"text"), FlashCommand::None},
        {L"", FlashCommand::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request.begin(), c.request.end()));
        EXPECT_EQ(FindFlashCommand(c.request), c.expected);
    }
}

TEST(FlashCommand, ClockSecondsReadLikeWideTextToLong)
{
    struct Case {
        const wchar_t* text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {L"3600", 3600},
        {L"  \t42", 42},
        {L"+7", 7},
        {L"-15", -15},
        {L"12abc", 12},
        {L"abc", 0},
        {L"", 0},
        {L"- 5", 0},
        {L"007", 7},
        {L"2147483647", 2147483647},
        {L"2147483648", 2147483647},
        {L"-2147483648", -2147483647 - 1},
        {L"-99999999999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseClockSeconds(c.text), c.expected);
    }
}

} // namespace
