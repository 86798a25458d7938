#include <gtest/gtest.h>

#include "login/AppNavigation.h"

namespace {

TEST(AppNavigation, ByPositionAndCase)
{
    const struct {
        const wchar_t* url;
        NavigationKind kind;
        const wchar_t* address;
    } cases[] = {
        {L"app://loadgame/http://127.0.0.1/game.swf?x=1", NavigationKind::LoadGame,
         L"http://127.0.0.1/game.swf?x=1"},
        {L"app://loadgame/", NavigationKind::LoadGame, L""},
        {L"app://loadgame", NavigationKind::LoadGame, L""},
        {L"app:xxloadgameYaddress", NavigationKind::LoadGame, L"address"},
        {L"app://LoadGame/x", NavigationKind::OtherApp, L""},
        {L"APP://loadgame/x", NavigationKind::Browse, L""},
        {L"app://finished", NavigationKind::Finished, L""},
        {L"app://reloadme", NavigationKind::ReloadMe, L""},
        {L"app://whatever", NavigationKind::OtherApp, L""},
        {L"app:", NavigationKind::OtherApp, L""},
        {L"javascript:void(0)", NavigationKind::Javascript, L""},
        {L"JavaScript:void(0)", NavigationKind::Browse, L""},
        {L"javascrip", NavigationKind::Browse, L""},
        {L"http://127.0.0.1/login.html", NavigationKind::Browse, L""},
        {L"", NavigationKind::Browse, L""},
        {L"ap", NavigationKind::Browse, L""},
    };
    for (const auto& c : cases) {
        const AppNavigation navigation = ParseAppNavigation(c.url);
        const std::wstring url = c.url;
        EXPECT_EQ(navigation.kind, c.kind) << std::string(url.begin(), url.end());
        EXPECT_EQ(navigation.gameAddress, c.address) << std::string(url.begin(), url.end());
        EXPECT_EQ(navigation.IsApp(), url.rfind(L"app:", 0) == 0) << std::string(url.begin(), url.end());
    }
}

} // namespace
