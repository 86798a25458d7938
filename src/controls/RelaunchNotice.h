// What the player sees when the next instance of the client could not be
// started: the window that tried to hand over stays, and says so. Shared by
// the login, the game window and the update dialog.
#pragma once
#include <functional>
#include <string>

// Starts the next instance with a relaunch verb; false when it could not.
using RelaunchFn = std::function<bool(const std::wstring& verb)>;

// Shows the relaunch-failed text in a message box.
void TellRelaunchFailed();

// Runs `relaunch` with `verb`; when it could not start, tells the player
// and returns false, and the caller stays. No function: nothing to start,
// true.
bool RelaunchOrTell(const RelaunchFn& relaunch, const std::wstring& verb);
