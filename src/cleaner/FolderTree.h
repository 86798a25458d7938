// Deleting a folder with everything in it.
#pragma once
#include <string>

// Deletes the files and folders under `path` and then the folder itself.
// Returns whether the folder could be listed; failed deletions are ignored,
// so a read-only file stays, and with it every folder above it.
// A link (junction or symbolic link) is never walked through and never
// deleted: it stays, with the folders above it, and what it points to is
// left alone. An empty path names no folder and is not listed.
bool DeleteFolderTree(const std::wstring& path);
