// The Flash player a publisher ships beside the executable: Flash.ocx in the
// executable's own folder, loaded by full path and used without being
// registered. When it is there and is a player, every player the client
// creates comes from it; otherwise the registered player is used.
#pragma once
#include <windows.h>
#include <unknwn.h>
#include <string>

#include "base/ComPtr.h"

inline constexpr wchar_t kPrivatePlayerName[] = L"Flash.ocx";

// The player's class factory from `path` (a full path), or null when there
// is no such file or it is not a player: the file cannot be loaded, has no
// DllGetClassObject, or refuses the player's class. A file that is there
// but not a player leaves one support-log line. The module stays loaded for
// the life of the process once it served the class.
ComPtr<IClassFactory> LoadPlayerClass(const std::wstring& path);

// The class source of the framework (ControlClassSource.h): for the player's
// class identifier, the class of Flash.ocx beside the executable, looked at
// once per process; null for any other class and when there is no private
// player.
ComPtr<IClassFactory> PrivateControlClass(const CLSID& clsid);

// Whether a player can be created, the way every player of the client is:
// one is created and released again.
bool PlayerCanBeCreated();
