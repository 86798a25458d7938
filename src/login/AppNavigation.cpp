#include "login/AppNavigation.h"

AppNavigation ParseAppNavigation(const std::wstring& url)
{
    // Scheme and verbs are compared case-sensitively, and only positions
    // count: "app:xxloadgameYaddress" is a "loadgame" too.
    if (url.compare(0, 4, L"app:") != 0 || url.size() < 4) {
        if (url.size() >= 10 && url.compare(0, 10, L"javascript") == 0)
            return {NavigationKind::Javascript, {}};
        return {NavigationKind::Browse, {}};
    }
    const std::wstring verb = url.size() > 6 ? url.substr(6, 8) : std::wstring();
    if (verb == L"loadgame")
        return {NavigationKind::LoadGame, url.size() > 15 ? url.substr(15) : std::wstring()};
    if (verb == L"finished")
        return {NavigationKind::Finished, {}};
    if (verb == L"reloadme")
        return {NavigationKind::ReloadMe, {}};
    return {NavigationKind::OtherApp, {}};
}
