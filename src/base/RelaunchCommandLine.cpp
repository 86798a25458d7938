/*
 * Builds the command line one instance passes to the next and, on the receiving side, turns the
 * split items into a start kind and a copy target.
 */
#include "base/RelaunchCommandLine.h"

std::wstring BuildRelaunchCommandLine(const std::wstring& verb, const std::wstring& path)
{
    // The quotes keep a path with spaces in one item, so ChooseCopyTarget finds it whole in
    // items[2].
    return L"Norvale1.0 " + verb + L" \"" + path + L'"';
}

StartKind ClassifyStart(std::size_t itemCount, const std::wstring& runningFolder,
                        const std::wstring& dataFolder)
{
    if (itemCount <= 1)
        return StartKind::PlainStart;
    return runningFolder == dataFolder ? StartKind::RelaunchAndInstall : StartKind::Relaunch;
}

std::wstring ChooseCopyTarget(const std::vector<std::wstring>& items, const std::wstring& installedPath)
{
    if (items.size() >= 3)
        return items[2];
    return installedPath;
}
