// Starting the next instance of the client: the sender's side of the
// relaunch protocol, which every subsystem uses.
#pragma once
#include <string>
#include <vector>

// Starts the running executable again with `verb` and its own path.
void RelaunchSelf(const std::wstring& verb);

// The process command line split into items by the system's rule.
std::vector<std::wstring> GetCommandLineItems();
