// Where the client keeps its files, where it runs from, and the desktop.
#pragma once
#include <string>

// The user's roaming application-data folder, from the known-folder API
// (made when missing, as the shell does), without a trailing backslash.
// Empty when this user has none: never a folder that other users share.
std::wstring GetRoamingAppDataFolder();

// The per-user data folder (application data + "\Ostrabyte\quellstone\Kestrune\"),
// created on the way; ends in a backslash. Empty when there is no per-user
// folder to put it in: the client then keeps no files at all.
std::wstring GetDataFolder();

// The same path, creating nothing: for writers that must not bring the
// folder back (the support log after the cache cleaner deleted it). Empty
// as above.
std::wstring GetDataFolderPath();

// Creates every missing folder level of `path` (levels end at backslashes).
// 0 when every level exists or was made; -1 at the first level that cannot
// be made, or at once, making nothing, for a path over 259 characters. The
// server and share of a UNC path are never created.
int CreateFolderChain(const std::wstring& path);

// Full path of the running executable.
std::wstring GetModulePath();

// The user's desktop folder without a trailing backslash; empty when it
// cannot be determined.
std::wstring GetDesktopFolder();
