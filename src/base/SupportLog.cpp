#include "base/SupportLog.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "base/Handle.h"
#include "base/Paths.h"

namespace {

// One writer at a time, across the client's instances: Wine does not make
// append-only writes atomic between handles, and dropping the oldest half
// rewrites the file. The lock is held for one line; a writer that cannot
// get it in time appends all the same (append-only access still puts the
// line at the end on Windows) but leaves the file's size alone.
constexpr wchar_t kWriterMutex[] = L"Local\\TarnwickSupportLog";
constexpr DWORD kWriterWaitMs = 2000;

class CWriterLock {
public:
    CWriterLock() : m_mutex(::CreateMutexW(nullptr, FALSE, kWriterMutex))
    {
        if (!m_mutex)
            return;
        const DWORD wait = ::WaitForSingleObject(m_mutex.Get(), kWriterWaitMs);
        // An instance that ended while holding it left the file as it was.
        m_owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    ~CWriterLock()
    {
        if (m_owned)
            ::ReleaseMutex(m_mutex.Get());
    }
    CWriterLock(const CWriterLock&) = delete;
    CWriterLock& operator=(const CWriterLock&) = delete;

    bool Owned() const { return m_owned; }

private:
    CHandle m_mutex;
    bool m_owned = false;
};

std::uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

SupportLogTime Now()
{
    SYSTEMTIME t = {};
    ::GetSystemTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

void SupportLog(std::wstring_view event) noexcept
{
    try {
        // The data folder does not move while the process runs.
        static const std::wstring folder = GetDataFolderPath();
        CSupportLogFile(folder).Append(event);
    } catch (...) {
        // Out of memory: the line is lost, the client goes on.
    }
}

CSupportLogFile::CSupportLogFile(std::wstring folder, std::uint64_t limit)
    : m_folder(std::move(folder)),
      m_limit(limit)
{
}

bool CSupportLogFile::Append(std::wstring_view event) const noexcept
{
    // Without a data folder there is no log: an empty folder would put the
    // file in whatever folder is current.
    if (m_folder.empty())
        return false;
    try {
        const std::string line = FormatSupportLogLine(Now(), ::GetCurrentProcessId(), event);
        const std::wstring path = LogPath();
        const CWriterLock lock;
        if (lock.Owned() && IsSupportLogFull(FileSize(path), line.size(), m_limit))
            DropOldestHalf();
        // OPEN_ALWAYS makes the file, never a missing folder.
        CFileHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return false;
        DWORD written = 0;
        return ::WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
               written == line.size();
    } catch (...) {
        return false;
    }
}

void CSupportLogFile::DropOldestHalf() const
{
    CFileHandle file(::CreateFileW(LogPath().c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !::GetFileSizeEx(file.Get(), &size))
        return;
    const std::uint64_t half = m_limit / 2;
    const std::uint64_t tailSize = static_cast<std::uint64_t>(size.QuadPart) < half ? size.QuadPart : half;
    std::vector<char> tail(static_cast<std::size_t>(tailSize));
    LARGE_INTEGER from = {};
    from.QuadPart = size.QuadPart - static_cast<LONGLONG>(tailSize);
    DWORD read = 0;
    if (!::SetFilePointerEx(file.Get(), from, nullptr, FILE_BEGIN) ||
        !::ReadFile(file.Get(), tail.data(), static_cast<DWORD>(tail.size()), &read, nullptr) ||
        read != tail.size())
        return;
    const std::size_t kept = SupportLogKeptBytes(std::string_view(tail.data(), tail.size()));
    // The newest lines move to the front; the file then ends after them.
    const LARGE_INTEGER start = {};
    DWORD written = 0;
    if (!::SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) ||
        !::WriteFile(file.Get(), tail.data() + (tail.size() - kept), static_cast<DWORD>(kept), &written,
                     nullptr) ||
        written != kept)
        return;
    ::SetEndOfFile(file.Get());
}
