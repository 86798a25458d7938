// Path text helpers shared by the start-up check, the shortcut and the
// relaunch protocol. Pure string work, no file system access.
#pragma once
#include <string>

// The folder of a file path: everything before the last backslash, plus a
// backslash ("\" when the path has none).
std::wstring FolderOfPath(const std::wstring& path);

// The file name of a path: everything after the last backslash (the whole
// text when it has none; empty when it ends in one).
std::wstring FileNameOfPath(const std::wstring& path);

// The data folder for an application-data folder: appData + the client's
// tail ("\Ostrabyte\<game code>\<publisher>\"). The path must fit the
// 259-character limit of the platform's path buffers. Empty when appData is
// empty, the whole is not a full path, or it would not fit: there is then no
// data folder, never one cut short or one resolved against whatever drive or
// folder is current (a folder at the root of a drive is shared by all users).
std::wstring BuildDataFolderPath(const std::wstring& appData);

// Whether `path` names a place by itself: a drive letter, a colon and a
// backslash, or a UNC root (\\server\share). Relative and drive-relative
// paths ("a\b", "\a", "C:a") depend on the current folder or drive.
bool IsFullPath(const std::wstring& path);

// How many leading characters of a UNC path (\\server\share\) are its
// root, which no folder creation may touch; 0 for any other path.
std::size_t UncRootLength(const std::wstring& path);

// Longest path, in characters, that the client's 260-unit buffers hold.
constexpr std::size_t kMaxPathChars = 259;
