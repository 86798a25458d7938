// What a freshly downloaded copy, started from the data folder, does: it
// installs itself over the installed executable and starts that.
#pragma once
#include <string>

// Where an install writes the new executable before it takes the installed
// one's place: a file beside `target`.
std::wstring NewFileBeside(const std::wstring& target);

// Installs `source` over `target`: first waits (a bounded time) for the
// instance that handed over, when it runs `target`, to end; then up to three
// attempts, 1000 ms apart.
// Each attempt writes the new file beside the target, checks that its
// digest is `digest`, and renames it over the target; a failed step removes
// the new file and leaves the target as it was. On success starts the target
// with StartNewVersion (telling the player when it cannot start); after
// three failures shows the update-failed message. Either way a quit request
// follows. Returns true when the target was replaced.
bool InstallSelf(const std::wstring& source, const std::wstring& target, const std::wstring& digest);

// What a copy that is not the announced version does instead: installs
// nothing, shows the update-failed message, then a quit request follows.
// The installed executable is left as it was.
void RefuseSelfInstall();
