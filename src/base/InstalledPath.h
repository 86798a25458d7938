#pragma once
#include <string>

// The installed executable's path, from HKEY_CURRENT_USER\Software\Ostrabyte,
// value "ZTClient"; empty text when the key or a usable string value is
// missing.
std::wstring ReadInstalledPath();
