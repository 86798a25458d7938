// Starting the next instance of the client: the sender's side of the
// relaunch protocol, which every subsystem uses.
#pragma once
#include <string>
#include <vector>

// Starts the running executable again with `verb` and its own path.
void RelaunchSelf(const std::wstring& verb);

// The process command line split into items by the system's rule.
std::vector<std::wstring> GetCommandLineItems();

// `commandLine` split by the same rule, up to its first NUL. An empty text
// gives one item, the running executable's path, as the system does.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);
