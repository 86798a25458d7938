// Where the process looks for the DLLs it loads by name.
#pragma once

// Restricts the search for DLLs loaded by name to System32, so that a DLL
// named like a system library in the executable's folder (a downloads
// folder, say) or the current folder is never loaded in its place. Call it
// first thing in wWinMain, before any delay-loaded system DLL is used. False
// where the system lacks SetDefaultDllDirectories (Windows 7 without its
// 2011 loader update): then only the current folder is taken off the search.
bool RestrictDllSearchToSystem32() noexcept;
