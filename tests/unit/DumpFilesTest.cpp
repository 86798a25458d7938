/*
 * Checks the naming of dump files and the choice of which to delete. DumpFileName builds a name,
 * IsDumpFileName accepts that form alone, and DumpsToRemove depends on both: it passes over
 * foreign names and takes the age from the name itself, so no file has to exist for these tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/DumpFiles.h"

namespace {

TEST(DumpFiles, NameCarriesTheTimeTheProcessAndTheKindAndIsRecognised)
{
    // Every time field is zero-padded to a fixed width (6 becomes 06, 45 ms becomes 045), so
    // sorting the names as text sorts them by time.
    const DumpTime time{2026, 12, 18, 6, 1, 2, 45};
    EXPECT_EQ(DumpFileName(time, 1234, DumpKind::Crash), L"2026-12-18_06-01-02.045_1234_crash.dmp");
    EXPECT_EQ(DumpFileName(time, 4294967295ul, DumpKind::Hang),
              L"2026-12-18_06-01-02.045_4294967295_hang.dmp");
    EXPECT_TRUE(IsDumpFileName(DumpFileName(time, 7, DumpKind::Crash)));
    EXPECT_TRUE(IsDumpFileName(DumpFileName(time, 4294967295ul, DumpKind::Hang)));
}

TEST(DumpFiles, OnlyNamesOfTheReportsFormAreReports)
{
    // Each name breaks one part of the form; the last has an eleven-digit process id, one digit
    // more than 4294967295.
    for (const wchar_t* name :
         {L"", L"support.log", L"2026-12-18_06-01-02.045_1234_crash.dmp.txt",
          L"2026-12-18_06-01-02.045__crash.dmp", L"2026-12-18_06-01-02.045_12a4_crash.dmp",
          L"2026-12-18_06-01-02.045_1234_other.dmp", L"x026-12-18_06-01-02.045_1234_crash.dmp",
          L"2026-12-18_06-01-02_1234_crash.dmp", L"..\\2026-12-18_06-01-02.045_1_crash.dmp",
          L"2026-12-18_06-01-02.045_12345678901_crash.dmp"})
        EXPECT_FALSE(IsDumpFileName(name)) << name;
}

TEST(DumpFiles, TheOldestGoFirstSoThatFiveRemainAndNothingElseIsTouched)
{
    const std::wstring a = L"2025-01-31_23-59-59.999_10_crash.dmp";
    const std::wstring b = L"2026-01-01_00-00-00.000_9_hang.dmp";
    const std::wstring c = L"2026-06-01_10-00-00.000_8_crash.dmp";
    const std::wstring d = L"2026-06-01_10-00-00.001_8_crash.dmp";
    const std::wstring e = L"2026-06-02_00-00-00.000_1_hang.dmp";
    const std::wstring f = L"2026-12-18_06-01-02.045_1234_crash.dmp";
    const std::wstring g = L"2026-12-18_06-01-03.000_1234_crash.dmp";
    struct Case {
        std::vector<std::wstring> names;
        std::vector<std::wstring> removed;
    };
    // In the fourth case seven of the nine names are dumps, so 7 - 5 = 2 go; the two foreign names
    // neither count towards the five nor get removed.
    const Case cases[] = {
        {{}, {}},
        {{e, c, a, b, d}, {}},
        {{f, e, d, c, b, a}, {a}},
        {{g, L"notes.txt", f, L"crashes", e, d, c, b, a}, {a, b}},
        {{L"keep.dmp", L"other.dmp"}, {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(DumpsToRemove(test.names), test.removed);
    // The second argument is the number to keep; the result comes oldest first, whatever the input
    // order.
    EXPECT_EQ(DumpsToRemove({c, a, b}, 0), (std::vector<std::wstring>{a, b, c}));
}

} // namespace
