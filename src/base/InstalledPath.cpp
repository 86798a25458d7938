#include "base/InstalledPath.h"

#include <windows.h>

#include "base/Handle.h"

std::wstring ReadInstalledPath()
{
    // Read access only: asking for write access fails for a user who may
    // read the key but not change it.
    CRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Ostrabyte", 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
        return {};

    // The stored size comes first: when the data fits, the registry may add
    // a terminator of its own to what it hands back, which would hide one
    // that is missing. The value may change between the two reads, so the
    // second answer is checked the same way.
    wchar_t buffer[MAX_PATH] = {};
    const auto usable = [&buffer](DWORD type, DWORD bytes) {
        return (type == REG_SZ || type == REG_EXPAND_SZ) && bytes <= sizeof(buffer) &&
               bytes >= sizeof(wchar_t) && bytes % sizeof(wchar_t) == 0;
    };
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegQueryValueExW(key.Get(), L"ZTClient", nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        !usable(type, bytes))
        return {};
    if (::RegQueryValueExW(key.Get(), L"ZTClient", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
            ERROR_SUCCESS ||
        !usable(type, bytes))
        return {};
    if (buffer[bytes / sizeof(wchar_t) - 1] != L'\0')
        return {};
    return std::wstring(buffer);
}
