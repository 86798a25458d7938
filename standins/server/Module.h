// The DLL's module state: its instance handle and the count of live objects
// and server locks that DllCanUnloadNow looks at.
#pragma once

#include <windows.h>

HINSTANCE ModuleInstance();
void ModuleLock();
void ModuleUnlock();
LONG ModuleLockCount();
