// Another process that holds a file open until the holder object goes away
// (tests/support/hold_file_open). Mode L"write" opens it as a program still
// writing it would (GENERIC_WRITE, sharing read and write); L"read" opens it
// read-only and denies writers.
#pragma once
#include <windows.h>

#include <string>

#include "TestFolders.h"
#include "base/Handle.h"

namespace testing_support {

class FileHolder {
public:
    FileHolder(const std::wstring& path, const wchar_t* mode)
    {
        static int serial = 0;
        const std::wstring tag = std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
        const std::wstring readyName = L"tarnwick-hold-ready-" + tag;
        const std::wstring releaseName = L"tarnwick-hold-release-" + tag;
        m_ready.Reset(::CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
        m_release.Reset(::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));

        const std::wstring exe = ModuleFolder() + L"\\hold_file_open.exe";
        std::wstring cmd =
            L"\"" + exe + L"\" \"" + path + L"\" " + mode + L" " + readyName + L" " + releaseName;
        STARTUPINFOW si{sizeof si};
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                              &pi))
            return;
        m_process.Reset(pi.hProcess);
        ::CloseHandle(pi.hThread);

        // Ready, or the holder ended early (it could not open the file).
        HANDLE waits[] = {m_ready.Get(), m_process.Get()};
        m_isReady = ::WaitForMultipleObjects(2, waits, FALSE, 20000) == WAIT_OBJECT_0;
    }

    ~FileHolder() { Release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // True once the other process has the file open.
    bool IsReady() const { return m_isReady; }

    // Lets the holder close the file and end; returns its exit code
    // (0 = held and released; see hold_file_open.cpp for the others).
    DWORD Release()
    {
        if (!m_process)
            return DWORD(-1);
        ::SetEvent(m_release.Get());
        ::WaitForSingleObject(m_process.Get(), 20000);
        DWORD code = DWORD(-1);
        ::GetExitCodeProcess(m_process.Get(), &code);
        m_process.Reset();
        return code;
    }

private:
    CHandle m_ready, m_release, m_process;
    bool m_isReady = false;
};

} // namespace testing_support
