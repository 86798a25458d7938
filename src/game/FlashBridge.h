// What the game window does with the requests and commands of its movie:
// the FlashCall command table and the FSCommand rule. The game window owns
// one and forwards the two events of its player control to it.
#pragma once
#include <functional>
#include <string>

class CShockwaveFlash;
class CWnd;

class CFlashBridge {
public:
    // `gameWindow` receives the bridge's messages and window text; `flash`
    // is its player control. Both outlive the bridge.
    CFlashBridge(CWnd& gameWindow, CShockwaveFlash& flash);

    // FlashCall event: the first command name of the
    // table found anywhere in `request` decides; nothing is returned to the
    // movie.
    void OnFlashCall(const std::wstring& request);
    // FSCommand event: "AddUserData" (exactly) sends the
    // user data report; the argument text is not used.
    void OnFSCommand(const std::wstring& command, const std::wstring& arguments);

    // Sends the user data report to the movie ("GetUserData"); the game
    // window provides it. Until then "AddUserData" does nothing.
    std::function<void()> m_sendUserData;
    // Starts the next instance with a relaunch verb; RelaunchSelf unless a
    // test replaces it.
    std::function<void(const std::wstring& verb)> m_relaunch;

private:
    CWnd& m_gameWindow;
    CShockwaveFlash& m_flash;
};
