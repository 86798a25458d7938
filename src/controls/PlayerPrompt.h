// The one prompt for a Flash player that is missing or too old, asked by the
// update dialog (player not registered) and the game window (version too
// old).
#pragma once
#include <functional>
#include <string>

// Asks (text 8, Yes/No). Yes opens the player's download page with `open`
// (web addresses only) and posts a quit request: the window that asked
// finishes its set-up and closes when the request comes round. True when
// the answer was Yes.
bool OfferPlayerDownload(const std::function<void(const std::wstring&)>& open);
