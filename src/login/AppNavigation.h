// What a navigation of the login page asks of the client. The page speaks
// to the client by navigating to "app:" addresses, read by position:
// "app://" + an eight-character verb + "/" + the argument.
#pragma once
#include <string>

enum class NavigationKind {
    Browse,     // not an app: address, left to the browser as it came
    Javascript, // a javascript address: always allowed to run
    LoadGame,   // app: "loadgame": the argument is the game address
    Finished,   // app: "finished": nothing to do
    ReloadMe,   // app: "reloadme": start the client again and quit
    OtherApp,   // any other app: verb: nothing to do
};

struct AppNavigation {
    NavigationKind kind = NavigationKind::Browse;
    std::wstring gameAddress; // for LoadGame; may be empty
    // Every app: address is cancelled, whatever its verb.
    bool IsApp() const { return kind >= NavigationKind::LoadGame; }
};

AppNavigation ParseAppNavigation(const std::wstring& url);
