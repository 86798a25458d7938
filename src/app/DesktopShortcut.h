#pragma once
#include <string>

// Rewrites the desktop shortcut "<publisher><game title>.lnk" to the running
// executable. Returns 1 when a shortcut was written, 0 when none was (the
// executable lies on the desktop or in the data folder, the desktop folder is
// unknown, or the link could not be made). COM must be initialised.
int CreateDesktopShortcut(const std::wstring& modulePath);
