// Writing the client's crash and hang reports: minidumps of this process
// with the thread list and every thread's stack, not its memory, in the
// data folder's crashes\ folder, at most five kept (DumpFiles.h). Nothing
// is sent anywhere.
//
// dbghelp is loaded from System32 by Prepare, which the thread that will
// write calls when it starts: a crashing process may no longer be able to
// load a library. MiniDumpWriteDump suspends the other threads while it
// reads them and resumes them after; dbghelp is not thread-safe, so writes
// are one at a time.
#pragma once
#include <windows.h>

#include <mutex>
#include <string>

#include "base/DumpFiles.h"

class CMiniDumpWriter {
public:
    // Reports go into `folder` (ending in a backslash), which must exist;
    // none are written for an empty one.
    explicit CMiniDumpWriter(std::wstring folder);
    ~CMiniDumpWriter();

    CMiniDumpWriter(const CMiniDumpWriter&) = delete;
    CMiniDumpWriter& operator=(const CMiniDumpWriter&) = delete;

    // Loads dbghelp; again is fine. False without a folder or when dbghelp
    // or its MiniDumpWriteDump is missing: then nothing is ever written.
    bool Prepare() noexcept;

    // Writes one report of this process from a thread other than the
    // failing one; `exception` (of thread `threadId`) may be null, as for a
    // hang; `comment` goes into the dump as its comment. Then removes the
    // oldest reports beyond five. Returns the report's name relative to the
    // data folder ("crashes\...dmp"), or empty when none was written.
    std::wstring Write(DumpKind kind, EXCEPTION_POINTERS* exception, DWORD threadId,
                       const std::wstring& comment) noexcept;

    const std::wstring& Folder() const noexcept { return m_folder; }

private:
    void RemoveOldest() const noexcept;

    const std::wstring m_folder; // the crashes\ folder
    std::mutex m_lock;
    HMODULE m_dbghelp = nullptr;
    void* m_writeDump = nullptr; // MiniDumpWriteDump
    bool m_bPrepared = false;
};

// The process's writer for the data folder's crashes\ folder (empty, so
// writing nothing, without a per-user data folder). Made on first use.
CMiniDumpWriter& TheMiniDumpWriter();
