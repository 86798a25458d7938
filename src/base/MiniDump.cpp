#include "base/MiniDump.h"

#include <dbghelp.h>

#include <utility>
#include <vector>

#include "base/Handle.h"
#include "base/Paths.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

using WriteDumpProc = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                    PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// The thread list with each thread's stack and state, the modules (loaded
// and unloaded): enough for a backtrace of every thread, without the heap.
constexpr MINIDUMP_TYPE kDumpType =
    static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules);

DumpTime NowUtc()
{
    SYSTEMTIME now = {};
    ::GetSystemTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

// The folder when the data folder exists; it is never made here.
std::wstring DumpFolderOf(const std::wstring& dataFolder)
{
    return dataFolder.empty() ? std::wstring() : dataFolder + kDumpFolderName;
}

} // namespace

CMiniDumpWriter::CMiniDumpWriter(std::wstring folder) : m_folder(std::move(folder)) {}

CMiniDumpWriter::~CMiniDumpWriter()
{
    if (m_dbghelp)
        ::FreeLibrary(m_dbghelp);
}

bool CMiniDumpWriter::Prepare() noexcept
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_bPrepared)
        return m_writeDump != nullptr;
    m_bPrepared = true;
    if (m_folder.empty())
        return false;
    // From System32 only, whatever lies beside the executable.
    m_dbghelp = ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m_dbghelp)
        return false;
    m_writeDump = reinterpret_cast<void*>(::GetProcAddress(m_dbghelp, "MiniDumpWriteDump"));
    return m_writeDump != nullptr;
}

std::wstring CMiniDumpWriter::Write(DumpKind kind, EXCEPTION_POINTERS* exception, DWORD threadId,
                                    const std::wstring& comment) noexcept
{
    try {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (!m_writeDump)
            return {};
        // The data folder holds the crashes\ folder; neither is made when
        // the data folder has gone (the cache cleaner deletes it).
        const std::wstring dataFolder =
            m_folder.substr(0, m_folder.size() - (std::size(kDumpFolderName) - 1));
        if (::GetFileAttributesW(dataFolder.c_str()) == INVALID_FILE_ATTRIBUTES)
            return {};
        ::CreateDirectoryW(m_folder.c_str(), nullptr);
        std::wstring name;
        std::wstring path;
        CFileHandle file;
        // A name of its own: the clock may not have moved on since the last.
        for (int attempt = 0; attempt < 20 && !file; ++attempt) {
            if (attempt > 0)
                ::Sleep(16);
            name = DumpFileName(NowUtc(), ::GetCurrentProcessId(), kind);
            path = m_folder + name;
            file.Reset(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file && ::GetLastError() != ERROR_FILE_EXISTS)
                return {};
        }
        if (!file)
            return {};
        bool written = false;
        {
            MINIDUMP_EXCEPTION_INFORMATION exceptionInfo = {};
            exceptionInfo.ThreadId = threadId;
            exceptionInfo.ExceptionPointers = exception;
            exceptionInfo.ClientPointers = FALSE;
            std::wstring text = comment;
            MINIDUMP_USER_STREAM stream = {};
            stream.Type = CommentStreamW;
            stream.BufferSize = static_cast<ULONG>((text.size() + 1) * sizeof(wchar_t));
            stream.Buffer = text.data();
            MINIDUMP_USER_STREAM_INFORMATION streams = {};
            streams.UserStreamCount = 1;
            streams.UserStreamArray = &stream;
            const auto writeDump = reinterpret_cast<WriteDumpProc>(m_writeDump);
            written = writeDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.Get(), kDumpType,
                                exception ? &exceptionInfo : nullptr, &streams, nullptr) != FALSE;
            file.Reset();
        }
        if (!written) {
            ::DeleteFileW(path.c_str());
            return {};
        }
        RemoveOldest();
        return std::wstring(kDumpFolderName) + name;
    } catch (...) {
        return {};
    }
}

void CMiniDumpWriter::RemoveOldest() const noexcept
{
    try {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found = {};
        const HANDLE search = ::FindFirstFileW((m_folder + L"*.dmp").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        do {
            // Files only: a folder or link of a report's name stays.
            if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
                names.emplace_back(found.cFileName);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        for (const std::wstring& name : DumpsToRemove(std::move(names)))
            ::DeleteFileW((m_folder + name).c_str());
    } catch (...) {
    }
}

CMiniDumpWriter& TheMiniDumpWriter()
{
    // Never destroyed: the threads that write outlive the static
    // destructors at the program's end.
    static CMiniDumpWriter* const writer = new CMiniDumpWriter(DumpFolderOf(GetDataFolderPath()));
    return *writer;
}
