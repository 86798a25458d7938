// The login window: the translucent background carrying the child the
// start-up check chose, the login or the update dialog.
#pragma once
#include <functional>

#include "app/StartupCheck.h"
#include "base/LoginResult.h"
#include "frame/LoginBackgroundDlg.h"

// The background's child factory: when the window is created it takes the
// check's outcome (waiting for its workers, which ran while the window was
// built) and makes the login, or the update dialog, on that outcome's
// manifest. The check outlives the window. `decided` runs once the outcome
// is known, for a start that shows a window.
CLoginBackgroundDlg::ChildFactory MakeChildFactory(CStartupCheck& check, std::function<void()> decided = {});

// Runs the login window modally and returns the login's result: empty when
// the window ended without a game (closed, an update, a quit request) or
// the start ended without one (a downloaded copy installing itself). A
// window that could not be made still gets the check's outcome applied (a
// downloaded copy still installs itself).
LoginResult RunLoginWindow(CStartupCheck& check, std::function<void()> decided = {});
