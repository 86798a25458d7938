#include <gtest/gtest.h>

#include "app/Agent.h"
#include "app/Language.h"
#include "app/Position.h"

namespace {

TEST(ClientConstants, AgentValues)
{
    EXPECT_EQ(theAgent.GetPublisher(), L"Kestrune");
    EXPECT_EQ(theAgent.GetGameCode(), L"quellstone");
    EXPECT_TRUE(theAgent.ShowLinkButtons());
    const std::wstring base = theAgent.GetUpdateBaseUrl();
    const std::wstring tail = L"/updates/quellstone/";
    ASSERT_GT(base.size(), tail.size());
    EXPECT_EQ(base.substr(base.size() - tail.size()), tail);
    EXPECT_TRUE(base.rfind(L"http://", 0) == 0 || base.rfind(L"https://", 0) == 0) << base;
}

TEST(ClientConstants, TextsAreExact)
{
    struct Case {
        int index;
        const wchar_t* text;
    };
    // The texts whose characters are easiest to get wrong, and the two "Close".
    const Case cases[] = {
        {0, L"Confirm to exit game?"},
        {6, L"Close"},
        {7, L"\n\n   Cleaning up, please wait\u2026"},
        {8, L"Unable to determine the version of your ** OR the version is too low. Please install "
            L"the newest version of ** before playing."},
        {9, L"Game Client"},
        {12, L"Downloading updates\u2026"},
        {18, L"Hide/Unhide (&F9)"},
        {22, L"Close"},
        {26, L"You are about to delete all cache files. To continue, type \"yes\" below."},
        {28, L"Stay logged in, just minize the game."},
        {33, L"Strathvane"},
        {42, L"Set successfully\uFF01\n\nSettings will need to be reselected once exiting the game."},
        {43, L"the network is busy. please clean te cached and re-open it\uFF01"},
        {44, L"Strathvane is still running, are you sure you want to quit?"},
        {45, L"Games client update failed, please go to the official website to download the best "
             L"version!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(theLanguage.GetText(c.index), c.text) << "text " << c.index;
}

TEST(ClientConstants, EveryTextIsSetAndGettersHandOutCopies)
{
    for (int i = 0; i < CLanguage::kTextCount; ++i)
        EXPECT_FALSE(theLanguage.GetText(i).empty()) << "text " << i;
    std::wstring copy = theLanguage.GetText(6);
    copy += L"!";
    EXPECT_EQ(theLanguage.GetText(6), L"Close");
    EXPECT_EQ(theLanguage.GetText(22), L"Close");
}

TEST(ClientConstants, LayoutRectangles)
{
    const LayoutRect expected[CPosition::kRectCount] = {
        {298, 117, 366, 142}, {374, 117, 442, 142}, {585, 117, 653, 142}, {660, 117, 728, 142},
        {718, 103, 734, 118}, {738, 103, 754, 118}, {272, 153, 756, 513}, {272, 153, 728, 333},
        {327, 435, 387, 450}, {387, 435, 517, 450}, {327, 455, 407, 470}, {387, 455, 467, 470},
        {461, 370, 596, 386}, {274, 385, 755, 435},
    };
    for (short i = 0; i < CPosition::kRectCount; ++i)
        EXPECT_EQ(thePosition.GetRect(i), expected[i]) << "rectangle " << i;
    EXPECT_EQ(thePosition.GetRect(6).Width(), 484);
    EXPECT_EQ(thePosition.GetRect(6).Height(), 360);
    EXPECT_EQ(thePosition.GetRect(13).Width(), 481);
}

} // namespace
