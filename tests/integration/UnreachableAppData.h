// A user without an application-data folder, for one process: the known-folder API
// then has no per-user folder to give.
#pragma once
#include <windows.h>

#include <string>

#include "TestFolders.h"
#include "base/Handle.h"

namespace testing_support {

// Points this process's view of the user's shell folders at a key of the
// test's own, in which the application-data folder lies under a file, where
// no folder can be made: the known-folder API then has no folder to give.
// The real value is never touched, so a test that dies leaves the prefix as
// it was.
class UnreachableAppData {
public:
    explicit UnreachableAppData(const ScratchFolder& scratch)
    {
        const std::wstring blocker = scratch / L"not-a-folder";
        WriteAll(blocker, "a file where the profile's folder would be");
        // A volatile key of its own directly under Software: made as the
        // parent of other tests' keys, a volatile key would refuse their
        // lasting subkeys for as long as it outlived a test that died.
        m_root = L"Software\\TarnwickTestNoAppData-" + std::to_wstring(::GetCurrentProcessId());
        HKEY root = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, m_root.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &root, nullptr) != ERROR_SUCCESS)
            return;
        m_key.Reset(root);
        // Both keys the shell opens are made here: under a volatile key it
        // could not make a lasting one itself, and would fall back to the
        // machine's defaults.
        const std::wstring explorer = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";
        HKEY shellFolders = nullptr;
        if (::RegCreateKeyExW(root, (explorer + L"Shell Folders").c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &shellFolders, nullptr) != ERROR_SUCCESS)
            return;
        ::RegCloseKey(shellFolders);
        HKEY folders = nullptr;
        if (::RegCreateKeyExW(root, (explorer + L"User Shell Folders").c_str(), 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &folders,
                              nullptr) != ERROR_SUCCESS)
            return;
        const std::wstring value = blocker + L"\\AppData\\Roaming";
        const LONG set = ::RegSetValueExW(folders, L"AppData", 0, REG_EXPAND_SZ,
                                          reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(folders);
        m_active = set == ERROR_SUCCESS && ::RegOverridePredefKey(HKEY_CURRENT_USER, root) == ERROR_SUCCESS;
    }
    ~UnreachableAppData()
    {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        m_key.Reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_root.c_str());
    }
    UnreachableAppData(const UnreachableAppData&) = delete;
    UnreachableAppData& operator=(const UnreachableAppData&) = delete;

    bool Active() const { return m_active; }

private:
    std::wstring m_root;
    CRegKey m_key;
    bool m_active = false;
};

} // namespace testing_support
