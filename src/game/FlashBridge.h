// What the game window does with the requests and commands of its movie:
// the FlashCall command table and the FSCommand rule. The game window owns
// one and forwards the two events of its player control to it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "controls/RelaunchNotice.h"

class CShockwaveFlash;

// What the movie's commands change in the window that hosts it.
class CFlashBridgeHost {
public:
    // The title as the movie words it; the title bar is drawn anew.
    virtual void SetTitleText(const std::wstring& title) = 0;
    // The version the Settings menu shows, after its label.
    virtual void SetVersionText(const std::wstring& version) = 0;
    virtual void SetClockSeconds(std::int32_t seconds) = 0;
    // The sound button's state as the movie has it.
    virtual void SetSoundButton(bool on) = 0;

protected:
    ~CFlashBridgeHost() = default;
};

class CFlashBridge {
public:
    // `host` is the game window, `flash` its player control. Both outlive
    // the bridge.
    CFlashBridge(CFlashBridgeHost& host, CShockwaveFlash& flash);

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
    RelaunchFn m_relaunch;

private:
    CFlashBridgeHost& m_host;
    CShockwaveFlash& m_flash;
};
