// What a freshly downloaded copy, started from the data folder, does: it
// installs itself over the installed executable and starts that.
#pragma once
#include <string>

// Copies `source` over `target` (up to three attempts, 1000 ms apart). On
// success starts the target with StartNewVersion; after three failures shows
// the update-failed message. Either way a quit request follows.
// Returns true when the copy succeeded.
bool InstallSelf(const std::wstring& source, const std::wstring& target);

// What a copy that is not the announced version does instead: installs
// nothing, shows the update-failed message, then a quit request follows.
// The installed executable is left as it was.
void RefuseSelfInstall();
