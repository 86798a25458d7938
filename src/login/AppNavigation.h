// What a navigation of the login page asks of the client, and whether the
// client may do it. The page speaks to the client by navigating to "app:"
// addresses, read by position: "app://" + an eight-character verb + "/" +
// the argument. Only the login page itself may speak so: any frame, and any
// site the player reaches inside the control, can navigate to such an
// address too.
#pragma once
#include <optional>
#include <string>
#include <vector>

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

// Scheme, host and port of an absolute http or https address, the scheme and
// host in lower case and the port the scheme's default when none is written.
struct WebOrigin {
    std::wstring scheme;
    std::wstring host;
    unsigned port = 0;
};

// Nothing for anything but "http://" or "https://" (any case) followed by a
// host of letters, digits, '-', '.' and '_' (or a bracketed IPv6 address), an
// optional port and then the end, '/', '?' or '#'. A user name, a
// backslash in the host part (a UNC path to the browser), blanks and control
// characters are refused, so that no reading of the address can reach
// another host than the one compared.
std::optional<WebOrigin> ParseWebOrigin(const std::wstring& address);

// Where the login page may come from: the link table's login address and the
// build-time list of further hosts.
struct LoginOrigins {
    std::wstring loginPage;
    // Each "host" (any port) or "host:port".
    std::vector<std::wstring> allowedHosts;
};

// The build-time list: entries separated by commas, semicolons or blanks.
std::vector<std::wstring> SplitHostList(const std::wstring& list);

// Whether a document at `document` is the login page's: on the login
// address's host and port (an http login address also on https of the same
// host, where a server sends its page to be safe), or on an allowed host.
bool IsLoginDocument(const std::wstring& document, const LoginOrigins& origins);

enum class AppVerdict {
    Act,            // do what the verb says
    FromFrame,      // a frame's navigation, not the page's
    NotLoginPage,   // the page is not (or no longer) the login page
    BadGameAddress, // loadgame with an address that is no web address
};

// Whether an app: navigation may act. `fromPage` is whether the control's
// own top-level browser navigates; `document` is the address of the page it
// shows. A non-empty game address must be an absolute http or https address;
// an empty one ends the login with no game, as it always did.
AppVerdict JudgeAppNavigation(const AppNavigation& navigation, bool fromPage, const std::wstring& document,
                              const LoginOrigins& origins);

// The support log's line for a navigation that was refused: the verb and
// the reason, never the addresses.
std::wstring DescribeRefusedNavigation(const AppNavigation& navigation, AppVerdict verdict);
