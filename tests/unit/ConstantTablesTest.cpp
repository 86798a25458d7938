#include <gtest/gtest.h>

#include "base/ClientIdentity.h"
#include "base/Language.h"
#include "base/Position.h"

namespace {

TEST(ConstantTables, UpdateBaseAddressEndsWithTheGamePath)
{
    const std::wstring base = theIdentity.GetUpdateBaseUrl();
    const std::wstring tail = L"/updates/quellstone/";
    ASSERT_GT(base.size(), tail.size());
    EXPECT_EQ(base.substr(base.size() - tail.size()), tail);
    EXPECT_TRUE(base.rfind(L"http://", 0) == 0 || base.rfind(L"https://", 0) == 0) << base;
}

// A named identifier that points at its neighbour would show a wrong text
// somewhere in the client; these are the texts the code fetches by name.
TEST(ConstantTables, NamedTextsSayWhatTheirNamesSay)
{
    const struct {
        TextId id;
        const wchar_t* text;
    } cases[] = {
        {TextId::ExitCaption, L"Confirm to exit game?"},
        {TextId::ExitQuestion, L"You are about to exit the game. Continue?"},
        {TextId::CleaningNotice, L"\n\n   Cleaning up, please wait\u2026"},
        {TextId::GameClient, L"Game Client"},
        {TextId::HideUnhide, L"Hide/Unhide (&F9)"},
        {TextId::CleanPrompt, L"You are about to delete all cache files. To continue, type \"yes\" below."},
        {TextId::QuitCaption, L"Quit?"},
        {TextId::GameName, L"Strathvane"},
        {TextId::NetworkBusy, L"the network is busy. please clean te cached and re-open it\uFF01"},
        {TextId::StillRunningQuestion, L"Strathvane is still running, are you sure you want to quit?"},
        {TextId::UpdateFailed,
         L"Games client update failed, please go to the official website to download the best version!"},
        {TextId::NoDataFolder, L"Your user profile's application data folder could not be found. The game "
                               L"client cannot update itself until it can be found."},
        {TextId::RelaunchFailed,
         L"The game client could not start a new copy of itself. Please start it again from its shortcut."},
        {TextId::UpdateInProgress,
         L"The game client is being updated. Please wait until the update has finished."},
        {TextId::BrowserMissing,
         L"The web browser component of Windows could not be started, so the login page cannot be shown."},
        {TextId::ManifestUnverified,
         L"The update information from the server could not be verified. Please try again later."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(theLanguage.GetText(c.id), c.text) << "text " << static_cast<int>(c.id);
}

TEST(ConstantTables, NamedRectanglesPlaceWhatTheirNamesSay)
{
    EXPECT_EQ(thePosition.GetRect(RectId::LoginBrowser), (LayoutRect{272, 153, 756, 513}));
    EXPECT_EQ(thePosition.GetRect(RectId::UpdateBrowser), (LayoutRect{272, 153, 728, 333}));
    EXPECT_EQ(thePosition.GetRect(RectId::ProgressMovie), (LayoutRect{274, 385, 755, 435}));
    EXPECT_EQ(thePosition.GetRect(RectId::CloseButton), (LayoutRect{738, 103, 754, 118}));
}

} // namespace

#include "BuildSettings.h"
#include "base/Addresses.h"

namespace {

TEST(Addresses, FixedPathsOnConfiguredHosts)
{
    const std::wstring support = GetSupportMovieAddress();
    const std::wstring path = L"/support/GetUserInfo.swf";
    const std::wstring origin = TARNWICK_UPDATE_SERVER_ORIGIN;
    const std::wstring scheme = origin.substr(0, origin.find(L"://") + 3);
    EXPECT_EQ(support.rfind(scheme, 0), 0u) << "the update server's scheme";
    ASSERT_GT(support.size(), path.size() + scheme.size());
    EXPECT_EQ(support.substr(support.size() - path.size()), path);
    EXPECT_EQ(support.find(L'/', scheme.size()), support.size() - path.size()) << "the host holds no path";

    const std::wstring page = GetPlayerDownloadPage();
    const std::wstring pagePath = L"/go/getflash/";
    ASSERT_GT(page.size(), pagePath.size());
    EXPECT_EQ(page.substr(page.size() - pagePath.size()), pagePath);
}

TEST(Addresses, SupportMovieComesOverTheUpdateServersScheme)
{
    const struct {
        const wchar_t* origin;
        const wchar_t* expected;
    } cases[] = {
        {L"https://update.example", L"https://support.example/support/GetUserInfo.swf"},
        {L"http://127.0.0.1:28721", L"http://support.example/support/GetUserInfo.swf"},
        {L"HTTPS://update.example", L"https://support.example/support/GetUserInfo.swf"},
        // No scheme to follow: the safe one.
        {L"update.example", L"https://support.example/support/GetUserInfo.swf"},
        {L"://update.example", L"https://support.example/support/GetUserInfo.swf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SupportMovieAddress(c.origin, L"support.example"), c.expected) << c.origin;
}

} // namespace
