// Starting the next instance of the client: the sender's side of the
// relaunch protocol, which every subsystem uses.
#pragma once
#include <string>
#include <vector>

// Starts the running executable again with `verb` and its own path. False
// when it could not start: the caller then stays and says so.
bool RelaunchSelf(const std::wstring& verb);

// Starts `program` with the relaunch command line of `verb` and `path`, and
// notes in the support log whether it started. A refusal that may pass (the
// file held for a moment) is tried again, at most three attempts half a
// second apart. Returns the new process id, 0 when it could not start.
unsigned long StartRelaunch(const std::wstring& program, const std::wstring& verb, const std::wstring& path);

// The process command line split into items by the system's rule.
std::vector<std::wstring> GetCommandLineItems();

// `commandLine` split by the same rule, up to its first NUL. An empty text
// gives one item, the running executable's path, as the system does.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);
