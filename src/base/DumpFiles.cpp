/*
 * Builds, recognises and selects report names using text alone. The fixed-width, zero-padded time
 * at the front makes plain text order the same as time order, and the pruning relies on that.
 * Names that fail the form check are dropped before anything is counted, so foreign files neither
 * use up the quota nor get listed for removal.
 */
#include "base/DumpFiles.h"

#include <algorithm>
#include <cwchar>

namespace {

const wchar_t* KindName(DumpKind kind)
{
    return kind == DumpKind::Hang ? L"hang" : L"crash";
}

bool AllDigits(const std::wstring& text, std::size_t from, std::size_t count)
{
    if (from + count > text.size())
        return false;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
    }
    return true;
}

} // namespace

std::wstring DumpFileName(const DumpTime& time, unsigned long processId, DumpKind kind)
{
    wchar_t name[96] = {};
    // The remainders hold each time field to its width. The longest name is 24 characters of time,
    // 10 of process id and 10 of "_crash.dmp", 44 in all.
    std::swprintf(name, sizeof(name) / sizeof(name[0]), L"%04u-%02u-%02u_%02u-%02u-%02u.%03u_%lu_%ls.dmp",
                  time.year % 10000, time.month % 100, time.day % 100, time.hour % 100, time.minute % 100,
                  time.second % 100, time.millisecond % 1000, processId, KindName(kind));
    return name;
}

bool IsDumpFileName(const std::wstring& name)
{
    // "YYYY-MM-DD_hh-mm-ss.mmm_" then the process id, "_", the kind, ".dmp".
    static const wchar_t kPattern[] = L"0000-00-00_00-00-00.000_";
    const std::size_t head = std::wcslen(kPattern);
    if (name.size() <= head)
        return false;
    for (std::size_t i = 0; i < head; ++i) {
        // A 0 in the pattern stands for any digit, other characters for themselves; ranges are not
        // checked, so month 99 passes.
        if (kPattern[i] == L'0' ? !AllDigits(name, i, 1) : name[i] != kPattern[i])
            return false;
    }
    std::size_t at = head;
    std::size_t digits = 0;
    while (at < name.size() && AllDigits(name, at, 1)) {
        ++at;
        ++digits;
    }
    // A 32-bit process id has at most ten digits.
    if (digits == 0 || digits > 10)
        return false;
    const std::wstring tail = name.substr(at);
    return tail == L"_crash.dmp" || tail == L"_hang.dmp";
}

std::vector<std::wstring> DumpsToRemove(std::vector<std::wstring> names, std::size_t keep)
{
    names.erase(
        std::remove_if(names.begin(), names.end(), [](const std::wstring& n) { return !IsDumpFileName(n); }),
        names.end());
    std::sort(names.begin(), names.end());
    if (names.size() <= keep)
        return {};
    // With 7 names and 5 to keep, the first 2 stay in the list: the oldest. The return above keeps
    // this subtraction from wrapping.
    names.resize(names.size() - keep);
    return names;
}
