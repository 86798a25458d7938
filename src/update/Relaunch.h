// Starting the next instance of the client, and what a starting instance
// does when it was started by another one.
#pragma once
#include <string>
#include <vector>

class CLoginBackgroundDlg;

// Starts the running executable again with `verb` and its own path.
void RelaunchSelf(const std::wstring& verb);

// The receiving rules for a command line of two or more items: go to the
// login; a copy running from the data folder also installs itself over its
// target (see InstallSelf).
void HandleRelaunch(CLoginBackgroundDlg& loginWindow, const std::vector<std::wstring>& items);

// Copies `source` over `target` (up to three attempts, 1000 ms apart). On
// success starts the target with StartNewVersion; after three failures shows
// the update-failed message. Either way a quit request follows.
// Returns true when the copy succeeded.
bool InstallSelf(const std::wstring& source, const std::wstring& target);

// The process command line split into items by the system's rule.
std::vector<std::wstring> GetCommandLineItems();
