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

namespace {

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

TEST(AppNavigation, GameAddressesMustBeAbsoluteWebAddresses)
{
    const LoginOrigins origins{L"http://login.example.test/login.html", {}};
    const struct {
        const wchar_t* address;
        AppVerdict verdict;
    } cases[] = {
        {L"http://game.example.test/Main.swf?server=1", AppVerdict::Act},
        {L"HTTPS://game.example.test:8443/Main.swf", AppVerdict::Act},
        {L"http://127.0.0.1/game/Main.swf", AppVerdict::Act},
        {L"http://[::1]:8080/Main.swf", AppVerdict::Act},
        {L"http://game.example.test", AppVerdict::Act},
        {L"", AppVerdict::Act}, // ends the login with no game
        // A UNC path: on Windows an SMB logon to that host with the
        // player's credentials.
        {L"\\\\evil.example.test\\share\\x.swf", AppVerdict::BadGameAddress},
        {L"//evil.example.test/share/x.swf", AppVerdict::BadGameAddress},
        {L"file://evil.example.test/share/x.swf", AppVerdict::BadGameAddress},
        {L"file:///C:/Games/x.swf", AppVerdict::BadGameAddress},
        {L"C:\\Games\\x.swf", AppVerdict::BadGameAddress},
        {L"game/Main.swf", AppVerdict::BadGameAddress},
        {L"/game/Main.swf", AppVerdict::BadGameAddress},
        {L"address", AppVerdict::BadGameAddress},
        {L"javascript:alert(1)", AppVerdict::BadGameAddress},
        {L"ftp://game.example.test/Main.swf", AppVerdict::BadGameAddress},
        {L"httpx://game.example.test/Main.swf", AppVerdict::BadGameAddress},
        {L"http:game.example.test/Main.swf", AppVerdict::BadGameAddress},
        {L"http:\\\\evil.example.test\\share\\x.swf", AppVerdict::BadGameAddress},
        {L"http://\\\\evil.example.test\\share\\x.swf", AppVerdict::BadGameAddress},
        {L"http://evil.example.test\\share\\x.swf", AppVerdict::BadGameAddress},
        {L"http://", AppVerdict::BadGameAddress},
        {L"http:///Main.swf", AppVerdict::BadGameAddress},
        {L"http://user:pw@game.example.test/Main.swf", AppVerdict::BadGameAddress},
        {L"http://game.example.test:99999/Main.swf", AppVerdict::BadGameAddress},
        {L"http://game.example.test:0/Main.swf", AppVerdict::BadGameAddress},
        {L"http://game.example.test:80x/Main.swf", AppVerdict::BadGameAddress},
        {L" http://game.example.test/Main.swf", AppVerdict::BadGameAddress},
        {L"http://game.example.test/Main swf", AppVerdict::BadGameAddress},
        {L"http://game.example.test/\nMain.swf", AppVerdict::BadGameAddress},
    };
    for (const auto& c : cases) {
        const AppNavigation navigation = ParseAppNavigation(std::wstring(L"app://loadgame/") + c.address);
        ASSERT_EQ(navigation.gameAddress, c.address);
        EXPECT_EQ(JudgeAppNavigation(navigation, true, L"http://login.example.test/login.html", origins),
                  c.verdict)
            << Narrow(c.address);
    }
    // Other verbs carry no address to check.
    EXPECT_EQ(JudgeAppNavigation(ParseAppNavigation(L"app://reloadme/\\\\evil\\x"), true,
                                 L"http://login.example.test/", origins),
              AppVerdict::Act);
}

TEST(AppNavigation, OnlyTheLoginPageItselfMayAct)
{
    const LoginOrigins origins{L"http://login.example.test:8080/login.html?lang=en",
                               SplitHostList(L"pay.example.test, Accounts.Example.Test:8443;;")};
    const struct {
        bool fromPage;
        const wchar_t* document;
        AppVerdict verdict;
    } cases[] = {
        {true, L"http://login.example.test:8080/login.html?lang=en", AppVerdict::Act},
        {true, L"http://LOGIN.example.test:8080/other/page.html", AppVerdict::Act},
        // Sent on to https on the same host.
        {true, L"https://login.example.test:8080/login.html", AppVerdict::Act},
        {false, L"http://login.example.test:8080/login.html", AppVerdict::FromFrame},
        {false, L"http://evil.example.test/", AppVerdict::FromFrame},
        {true, L"http://login.example.test/login.html", AppVerdict::NotLoginPage},
        {true, L"http://login.example.test:8081/login.html", AppVerdict::NotLoginPage},
        {true, L"https://login.example.test/login.html", AppVerdict::NotLoginPage},
        {true, L"http://evil.example.test/login.example.test:8080/", AppVerdict::NotLoginPage},
        {true, L"http://login.example.test.evil.example.test:8080/", AppVerdict::NotLoginPage},
        {true, L"http://evil.example.test\\@login.example.test:8080/", AppVerdict::NotLoginPage},
        {true, L"http://login.example.test:8080@evil.example.test/", AppVerdict::NotLoginPage},
        {true, L"file://login.example.test:8080/login.html", AppVerdict::NotLoginPage},
        {true, L"about:blank", AppVerdict::NotLoginPage},
        {true, L"", AppVerdict::NotLoginPage},
        // The build-time list: a host on any port, or on the one named.
        {true, L"https://pay.example.test/checkout", AppVerdict::Act},
        {true, L"http://pay.example.test:81/", AppVerdict::Act},
        {true, L"https://accounts.example.test:8443/", AppVerdict::Act},
        {true, L"https://accounts.example.test/", AppVerdict::NotLoginPage},
        {false, L"https://pay.example.test/checkout", AppVerdict::FromFrame},
    };
    const AppNavigation load = ParseAppNavigation(L"app://loadgame/http://game.example.test/Main.swf");
    for (const auto& c : cases) {
        EXPECT_EQ(JudgeAppNavigation(load, c.fromPage, c.document, origins), c.verdict)
            << Narrow(c.document) << (c.fromPage ? " (page)" : " (frame)");
        // Every verb is held to the same rule.
        EXPECT_EQ(JudgeAppNavigation(ParseAppNavigation(L"app://reloadme"), c.fromPage, c.document, origins),
                  c.verdict)
            << Narrow(c.document);
    }
}

TEST(AppNavigation, LoginHostsFromDefaultPortsAndTheAllowList)
{
    const struct {
        const wchar_t* loginPage;
        const wchar_t* allowed;
        const wchar_t* document;
        bool login;
    } cases[] = {
        {L"http://login.example.test/", L"", L"http://login.example.test:80/x", true},
        {L"http://login.example.test/", L"", L"https://login.example.test/x", true},
        {L"http://login.example.test/", L"", L"https://login.example.test:8443/x", false},
        {L"https://login.example.test/", L"", L"http://login.example.test/x", false},
        {L"https://login.example.test/", L"", L"https://login.example.test:443/x", true},
        {L"http://127.0.0.1:29721/login.html", L"", L"http://127.0.0.1:29721/login.html", true},
        {L"http://127.0.0.1:29721/login.html", L"", L"http://localhost:29721/login.html", false},
        // No login address (no manifest): only the list counts.
        {L"", L"", L"http://login.example.test/", false},
        {L"", L"login.example.test", L"http://login.example.test/", true},
        {L"not an address", L"", L"http://login.example.test/", false},
        {L"http://login.example.test/", L" , ;", L"http://other.example.test/", false},
        {L"http://login.example.test/", L"other.example.test:x", L"http://other.example.test/", false},
        {L"http://login.example.test/", L"[::1]:8080", L"http://[::1]:8080/", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLoginDocument(c.document, {c.loginPage, SplitHostList(c.allowed)}), c.login)
            << Narrow(c.loginPage) << " / " << Narrow(c.allowed) << " / " << Narrow(c.document);
    }
}

TEST(AppNavigation, RefusalsAreLoggedWithoutAddresses)
{
    const AppNavigation load =
        ParseAppNavigation(L"app://loadgame/\\\\secret.example.test\\share\\x.swf?session=abc");
    for (const AppVerdict verdict :
         {AppVerdict::FromFrame, AppVerdict::NotLoginPage, AppVerdict::BadGameAddress}) {
        const std::wstring line = DescribeRefusedNavigation(load, verdict);
        EXPECT_EQ(line.rfind(L"login: app: loadgame ignored, ", 0), 0u) << Narrow(line);
        EXPECT_EQ(line.find(L"secret"), std::wstring::npos) << Narrow(line);
        EXPECT_EQ(line.find(L"session"), std::wstring::npos) << Narrow(line);
    }
    EXPECT_NE(DescribeRefusedNavigation(load, AppVerdict::FromFrame),
              DescribeRefusedNavigation(load, AppVerdict::NotLoginPage));
}

} // namespace
