#pragma once
#include <string>

// Starts `applicationPath` with `commandLine` as its complete command line
// (which need not begin with the program's path), at high priority, without
// inherited handles. Returns the new process id, 0 when it could not start.
unsigned long RunProgram(const std::wstring& applicationPath, const std::wstring& commandLine);
