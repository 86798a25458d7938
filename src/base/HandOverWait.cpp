/*
 * Gathers facts about the process that started this one, has DecideHandOverWait judge them, and
 * blocks only if the answer is Wait. The same process handle serves the image, age and exit checks
 * and the wait itself. A failed lookup of the parent's id, image or creation time leaves a zero or
 * an empty path, which leads to no wait. Each outcome ends in one support log line.
 */
#include "base/HandOverWait.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>
#include <vector>

#include "base/HandOverRules.h"
#include "base/Handle.h"
#include "base/SupportLog.h"

namespace {

// The longest path the system's wide functions take.
constexpr DWORD kLongestPath = 32768;

// A failed snapshot is INVALID_HANDLE_VALUE, not null, so the owner needs this as its empty value.
struct SnapshotTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) noexcept { ::CloseHandle(h); }
};
using CSnapshot = UniqueHandle<SnapshotTraits>;

// The id of the process that started this one; 0 when the snapshot does not
// say.
DWORD ParentProcessId()
{
    const CSnapshot snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return 0;
    const DWORD self = ::GetCurrentProcessId();
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == self)
            return entry.th32ParentProcessID;
    }
    return 0;
}

std::uint64_t CreationTime(HANDLE process)
{
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    // The high half counts units of 2^32: high 1 and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::wstring ImageOf(HANDLE process)
{
    std::vector<wchar_t> buffer(kLongestPath);
    DWORD size = kLongestPath;
    // `size` goes in as the buffer's capacity and comes back as the length without the terminator.
    if (!::QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
        return {};
    return std::wstring(buffer.data(), size);
}

// The full, long form of a path; the path itself where the system cannot
// say.
std::wstring FullLongPath(const std::wstring& path)
{
    std::vector<wchar_t> buffer(kLongestPath);
    DWORD length = ::GetFullPathNameW(path.c_str(), kLongestPath, buffer.data(), nullptr);
    // A result as large as the buffer or larger is the size needed, not a length, so the buffer
    // holds no usable path.
    if (length == 0 || length >= kLongestPath)
        return path;
    const std::wstring full(buffer.data(), length);
    // Only a file that exists has a long form to find.
    length = ::GetLongPathNameW(full.c_str(), buffer.data(), kLongestPath);
    if (length == 0 || length >= kLongestPath)
        return full;
    return std::wstring(buffer.data(), length);
}

} // namespace

bool IsSameFilePath(const std::wstring& a, const std::wstring& b)
{
    // An image path that could not be read is empty and so matches nothing, not even another empty
    // path.
    if (a.empty() || b.empty())
        return false;
    // The inner call strips the prefix and turns slashes before the system resolves the path; the
    // outer one brings the result to the same form. "\\?\C:/a.exe" goes in as "C:\a.exe".
    const std::wstring left = PathForComparison(FullLongPath(PathForComparison(a)));
    const std::wstring right = PathForComparison(FullLongPath(PathForComparison(b)));
    return ::CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                  static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

void WaitForHandingOverInstance(const std::wstring& target)
{
    HandOverParent parent;
    CHandle process;
    // SYNCHRONIZE is for the waits, the query right for the image and times. While the handle is
    // open the id cannot pass to another process.
    if (const DWORD id = ParentProcessId())
        process.Reset(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (process) {
        parent.found = true;
        parent.imageIsTarget = IsSameFilePath(ImageOf(process.Get()), target);
        parent.created = CreationTime(process.Get());
        parent.selfCreated = CreationTime(::GetCurrentProcess());
        // A zero timeout only asks whether the process has ended.
        parent.ended = ::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
    }
    const HandOverWait decision = DecideHandOverWait(parent);
    std::uint32_t waitedMs = 0;
    bool ended = false;
    if (decision == HandOverWait::Wait) {
        const DWORD start = ::GetTickCount();
        ended = ::WaitForSingleObject(process.Get(), kHandOverWaitMs) == WAIT_OBJECT_0;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
        // 512 ms.
        waitedMs = ::GetTickCount() - start;
    }
    SupportLog(DescribeHandOverWait(decision, waitedMs, ended));
}
