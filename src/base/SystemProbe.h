// Reads what the user data report says about the machine: memory, the
// processor's name, the display adapters and the power status. Nothing here
// reports an error; what cannot be read is left as described per function.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "base/SystemInfo.h"

// Total physical memory in mebibytes.
void GetPhysicalMemory(std::wstring& memory);
// "ProcessorNameString" of the first processor, at most 49 characters,
// untrimmed; `name` is left unchanged when it cannot be read. The key is
// opened for reading only: asking for more is refused to a player without
// administrator rights.
void GetProcessorName(std::wstring& name);
// Appends the present display adapters, at most SystemInfo's maximum in
// all: the description, and the driver's "DriverVersion" and "DriverDate",
// each "null" when unreadable.
void GetDisplayAdapters(std::vector<DisplayAdapterInfo>& adapters);

// All of the above (memory, processor, adapters, in that order) and the
// power status, probed afresh.
SystemInfo ProbeSystem();

// The string value `value` of `root`\`subKey`, when it is a string of fewer
// than `capacity` characters. Returns false and leaves `text` unchanged
// otherwise (no key, no value, not a string, too long).
bool ReadRegistryText(HKEY root, const wchar_t* subKey, const wchar_t* value, DWORD capacity,
                      std::wstring& text);
// The same from an open key, read in the ANSI form into `capacityBytes`
// bytes (terminator included) and converted with the thread's ANSI code
// page.
bool ReadRegistryAnsiText(HKEY key, const char* value, DWORD capacityBytes, std::wstring& text);
