// Path text helpers shared by the start-up check, the shortcut and the
// relaunch protocol. Pure string work, no file system access.
#pragma once
#include <string>

// The folder of a file path: everything before the last backslash, plus a
// backslash ("\" when the path has none).
std::wstring FolderOfPath(const std::wstring& path);

// The data folder for an application-data folder: appData + the client's
// tail ("\Ostrabyte\<game code>\<publisher>\"). The path must fit the
// 259-character limit of the platform's path buffers; when appData is empty
// or the whole would not fit, the result is the tail alone, as when the
// application-data folder cannot be found, so a path is never cut short.
std::wstring BuildDataFolderPath(const std::wstring& appData);

// How many leading characters of a UNC path (\\server\share\) are its
// root, which no folder creation may touch; 0 for any other path.
std::size_t UncRootLength(const std::wstring& path);

// Longest path, in characters, that the client's 260-unit buffers hold.
constexpr std::size_t kMaxPathChars = 259;
