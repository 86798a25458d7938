// The start-up check: fetch the update manifest, fill the link table,
// refresh the desktop shortcut and choose between the login and an update.
#pragma once
#include <string>
#include <vector>

class CLoginBackgroundDlg;

void CheckForUpdate(CLoginBackgroundDlg& loginWindow);
// The same with the command line already split into items.
void CheckForUpdate(CLoginBackgroundDlg& loginWindow, const std::vector<std::wstring>& items);

// True when the executable at modulePath differs from the version `exever`;
// extracts the progress movie before answering true. An executable that
// cannot be read for its digest gets no update offer.
bool IsUpdateNeeded(const std::wstring& exever, const std::wstring& modulePath);

// Writes the built-in progress movie to "ProgressBar.swf" in the temporary
// folder: 0 on success, -1 on failure.
int ExtractProgressMovie();

// Reads the manifest's version and links from a local manifest file into the
// application object's link table and version.
void LoadManifest(const std::wstring& localManifestPath);
