#include "base/HandOverRules.h"

HandOverWait DecideHandOverWait(const HandOverParent& parent)
{
    if (!parent.found)
        return HandOverWait::NoParent;
    if (!parent.imageIsTarget)
        return HandOverWait::OtherProgram;
    // A parent's id outlives the parent: once it has ended the id may name
    // any later process, even one running the same program. Only a process
    // older than the copy can be the one that started it.
    if (parent.created == 0 || parent.selfCreated == 0 || parent.created >= parent.selfCreated)
        return HandOverWait::NotOlder;
    if (parent.ended)
        return HandOverWait::Ended;
    return HandOverWait::Wait;
}

std::wstring PathForComparison(const std::wstring& path)
{
    std::wstring text = path;
    for (wchar_t& c : text) {
        if (c == L'/')
            c = L'\\';
    }
    const std::wstring unc = L"\\\\?\\UNC\\";
    const std::wstring local = L"\\\\?\\";
    if (text.compare(0, unc.size(), unc) == 0)
        return L"\\\\" + text.substr(unc.size());
    if (text.compare(0, local.size(), local) == 0)
        return text.substr(local.size());
    return text;
}

std::wstring DescribeHandOverWait(HandOverWait decision, std::uint32_t waitedMs, bool parentEnded)
{
    switch (decision) {
    case HandOverWait::NoParent:
        return L"install: no wait, the starting process is gone or cannot be opened";
    case HandOverWait::OtherProgram:
        return L"install: no wait, started by another program than the one it replaces";
    case HandOverWait::NotOlder:
        return L"install: no wait, the starting process is not older than this copy";
    case HandOverWait::Ended:
        return L"install: no wait, the instance that handed over has ended";
    case HandOverWait::Wait:
        break;
    }
    return L"install: waited " + std::to_wstring(waitedMs) + L" ms for the instance that handed over, " +
           (parentEnded ? L"which ended"
                        : L"which still runs after " + std::to_wstring(kHandOverWaitMs / 1000) + L" s");
}
