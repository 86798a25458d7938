// The login page's navigations: what the client makes of any address, and
// a game address carried through "app://loadgame/" unchanged.
// Input: address, 0xFF, game address.
#include "FuzzText.h"
#include "login/AppNavigation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::wstring> texts = fuzz::SplitTexts(data, size, 2);
    const std::wstring& url = texts[0];

    const AppNavigation navigation = ParseAppNavigation(url);
    // Only the case-sensitive "app:" scheme is the client's; every such
    // address is cancelled, and nothing else is.
    FUZZ_CHECK(navigation.IsApp() == fuzz::StartsWith(url, L"app:"));
    FUZZ_CHECK((navigation.kind == NavigationKind::Javascript) ==
               (!navigation.IsApp() && fuzz::StartsWith(url, L"javascript")));
    const std::wstring verb = url.size() > 6 ? url.substr(6, 8) : std::wstring();
    switch (navigation.kind) {
    case NavigationKind::LoadGame:
        FUZZ_CHECK(verb == L"loadgame");
        FUZZ_CHECK(navigation.gameAddress == (url.size() > 15 ? url.substr(15) : std::wstring()));
        break;
    case NavigationKind::Finished:
        FUZZ_CHECK(verb == L"finished");
        break;
    case NavigationKind::ReloadMe:
        FUZZ_CHECK(verb == L"reloadme");
        break;
    case NavigationKind::OtherApp:
        FUZZ_CHECK(verb != L"loadgame" && verb != L"finished" && verb != L"reloadme");
        break;
    case NavigationKind::Browse:
    case NavigationKind::Javascript:
        break;
    }
    if (navigation.kind != NavigationKind::LoadGame)
        FUZZ_CHECK(navigation.gameAddress.empty());

    // Whatever the game address holds, it arrives as it was sent.
    const std::wstring& address = texts[1];
    const AppNavigation load = ParseAppNavigation(L"app://loadgame/" + address);
    FUZZ_CHECK(load.kind == NavigationKind::LoadGame);
    FUZZ_CHECK(load.gameAddress == address);
    return 0;
}
