// Where the client keeps its files, where it runs from, and the desktop.
#pragma once
#include <string>

// The per-user data folder (application data + "\Ostrabyte\quellstone\Kestrune\"),
// created on the way. Always ends in a backslash.
std::wstring GetDataFolder();

// The same path, creating nothing: for writers that must not bring the
// folder back (the support log after the cache cleaner deleted it).
std::wstring GetDataFolderPath();

// A data folder built without an application-data folder starts with a
// backslash; it is resolved against the current drive so that it names the
// same place as the path of a program started from it. Others are returned
// unchanged.
std::wstring AbsoluteDataFolder(const std::wstring& built);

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
