// The start-up check: fetch the update manifest, store its links, refresh
// the desktop shortcut, decide between the login and an update, and run the
// install of a freshly downloaded copy. Runs before any window is shown.
#pragma once
#include <string>
#include <vector>

#include "base/SharedValues.h"
#include "update/Manifest.h"

class CLoginBackgroundDlg;

// With the application's shared values and the process command line.
void CheckForUpdate(CLoginBackgroundDlg& loginWindow);
// The same with the values and the command line (split into items) given.
void CheckForUpdate(CSharedValues& values, CLoginBackgroundDlg& loginWindow,
                    const std::vector<std::wstring>& items);

// Installs the manifest's links (new buffers) and version.
void StoreManifest(CSharedValues& values, const Manifest& manifest);

// The receiving rules for a command line of two or more items: go to the
// login; a copy running from the data folder also installs itself over its
// target and quits.
void HandleRelaunch(CLoginBackgroundDlg& loginWindow, const std::vector<std::wstring>& items);
