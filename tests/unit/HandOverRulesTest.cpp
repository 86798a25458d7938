// Whether the installing copy waits for its starter, and what the support
// log says about it.
#include <gtest/gtest.h>

#include <string>

#include "base/HandOverRules.h"

namespace {

TEST(HandOverRules, WaitsOnlyForAnOlderRunningInstanceOfTheTarget)
{
    constexpr std::uint64_t kCopy = 133'000'000'000'000'000;
    struct Case {
        const char* what;
        // In order: whether the starter was found and opened, whether it runs the target program,
        // its start time, the copy's own start time, and whether it has already ended.
        HandOverParent parent;
        HandOverWait decision;
    };
    // Waiting needs every fact in its favour. The age check matters because Windows reuses process
    // ids: a process that started after the copy, or in the same tick, cannot be the one that
    // started it. A start time of 0 means unknown and needs its own check, since 0 < kCopy would
    // otherwise pass as older.
    const Case cases[] = {
        {"the instance being replaced, still ending",
         {true, true, kCopy - 1, kCopy, false},
         HandOverWait::Wait},
        {"the same, ended meanwhile", {true, true, kCopy - 1, kCopy, true}, HandOverWait::Ended},
        {"no starter found or opened", {false, false, 0, kCopy, false}, HandOverWait::NoParent},
        // A starter that is not found is never waited for, whatever else is known.
        {"not found, facts left over", {false, true, kCopy - 1, kCopy, false}, HandOverWait::NoParent},
        {"a launcher", {true, false, kCopy - 1, kCopy, false}, HandOverWait::OtherProgram},
        // The parent's id reused by a later start of the installed client.
        {"a later process under the parent's id",
         {true, true, kCopy + 1, kCopy, false},
         HandOverWait::NotOlder},
        {"started in the same tick", {true, true, kCopy, kCopy, false}, HandOverWait::NotOlder},
        {"its age unknown", {true, true, 0, kCopy, false}, HandOverWait::NotOlder},
        {"the copy's own age unknown", {true, true, kCopy - 1, 0, false}, HandOverWait::NotOlder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecideHandOverWait(c.parent), c.decision);
    }
}

TEST(HandOverRules, PathForComparisonDropsTheLongPathPrefixAndForwardSlashes)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* compared;
    };
    // A plain prefix loses its four characters, but the UNC form must get its two leading
    // backslashes back: cutting only the prefix would leave UNC\server\share, which names no
    // server. Forward slashes have to be taken into account before the prefix is looked for, or
    // the fifth path would keep it.
    const Case cases[] = {
        {L"C:\\Games\\Tarnwick.exe", L"C:\\Games\\Tarnwick.exe"},
        {L"\\\\?\\C:\\Games\\Tarnwick.exe", L"C:\\Games\\Tarnwick.exe"},
        {L"\\\\?\\UNC\\server\\share\\Tarnwick.exe", L"\\\\server\\share\\Tarnwick.exe"},
        {L"C:/Games/Tarnwick.exe", L"C:\\Games\\Tarnwick.exe"},
        {L"//?/C:/Games/Tarnwick.exe", L"C:\\Games\\Tarnwick.exe"},
        // The case is the comparison's business.
        {L"c:\\GAMES\\tarnwick.EXE", L"c:\\GAMES\\tarnwick.EXE"},
        {L"\\\\?\\", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathForComparison(c.path), c.compared);
    }
}

TEST(HandOverRules, TheLogSaysWhetherAndHowLongTheCopyWaited)
{
    // The last argument says whether the starter ended within the wait; it picks the end of the
    // sentence, while the milliseconds are printed as given.
    EXPECT_EQ(DescribeHandOverWait(HandOverWait::Wait, 8042, true),
              L"install: waited 8042 ms for the instance that handed over, which ended");
    EXPECT_EQ(DescribeHandOverWait(HandOverWait::Wait, 30000, false),
              L"install: waited 30000 ms for the instance that handed over, which still runs after 30 s");
    for (const HandOverWait decision :
         {HandOverWait::NoParent, HandOverWait::OtherProgram, HandOverWait::NotOlder, HandOverWait::Ended}) {
        const std::wstring line = DescribeHandOverWait(decision, 0, false);
        // With a start position of 0, rfind can match only at the beginning, so this tests for a
        // prefix without searching the whole line. The reason after the prefix is left open.
        EXPECT_EQ(line.rfind(L"install: no wait, ", 0), 0u) << static_cast<int>(decision);
    }
}

} // namespace
