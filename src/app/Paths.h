// Where the client keeps its files, where it runs from, and the desktop.
#pragma once
#include <string>

// The per-user data folder (application data + "\Ostrabyte\quellstone\Kestrune\"),
// created on the way. Always ends in a backslash.
std::wstring GetDataFolder();

// Creates every missing folder level of `path` (levels end at backslashes).
// 0 when every level exists or was made; -1 at the first level that cannot
// be made, or at once, making nothing, for a path over 259 characters.
int CreateFolderChain(const std::wstring& path);

// Full path of the running executable.
std::wstring GetModulePath();

// The user's desktop folder without a trailing backslash; empty when it
// cannot be determined.
std::wstring GetDesktopFolder();
