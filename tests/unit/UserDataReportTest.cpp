// The user data report as a function of what the probe found: the fields in
// their order, the notebook rule, the two-adapter limit, and the request
// that carries the report to the movie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/SystemInfo.h"
#include "controls/MovieRequest.h"
#include "game/UserDataReport.h"

namespace {

// Checks the report functions against literal expected text, using SystemInfo records filled in by
// hand, so the results don't depend on the machine running the tests. Desktop supplies a baseline
// record, and a test overrides just the fields it is about before passing it to
// BuildUserDataReport. Most tests loop over a table of inputs and expected results. The last one
// feeds a finished report into BuildMovieRequest to check the two steps together.
SystemInfo Desktop(std::vector<DisplayAdapterInfo> adapters)
{
    SystemInfo info;
    info.physicalMemory = L"4096";
    info.processorName = L"name";
    info.displayAdapters = std::move(adapters);
    // The flag and the percentage together yield "NoteBook|no"; the expected strings in
    // FieldsInOrder rely on this pair.
    info.batteryFlag = SystemInfo::kNoSystemBattery;
    info.batteryLifePercent = SystemInfo::kUnknownBatteryLife;
    return info;
}

const DisplayAdapterInfo kAdapter0 = {L"adapter", L"version", L"date"};
// L"null" is ordinary text here, not a null pointer, and shows up in the report as
// "GPUVersion_1|null".
const DisplayAdapterInfo kAdapter1 = {L"Second GPU", L"null", L"null"};
// Its texts appear in no expected string, so a report that ran on to a third adapter would fail
// the comparison.
const DisplayAdapterInfo kAdapter2 = {L"Third GPU", L"3.0", L"1-1-2020"};

TEST(UserDataReport, FieldsInOrder)
{
    struct Case {
        const char* name;
        std::wstring userData;
        SystemInfo info;
        std::wstring expected;
    };
    // An empty processor name still keeps its label and separator, so this report ends in "CPU|".
    SystemInfo blankProbe = Desktop({});
    blankProbe.physicalMemory = L"0";
    blankProbe.processorName = L"";
    SystemInfo raw = Desktop({{L"a|b", L"1&2", L"<3>"}});
    raw.processorName = L"        Intel(R) Core(TM) i5";
    const Case cases[] = {
        {"the example: desktop, one adapter, no user data", L"", Desktop({kAdapter0}),
         L"NoteBook|no|Memory|4096|CPU|name|Display_0|adapter|GPUVersion_0|version|GPUDate_0|date"},
        {"user data from the login's movie comes first", L"gpu=ok;fps=60", Desktop({kAdapter0}),
         L"Stage3D|gpu=ok;fps=60|NoteBook|no|Memory|4096|CPU|name|Display_0|adapter|GPUVersion_0|version|"
         L"GPUDate_0|"
         L"date"},
        {"no adapter: ends after the processor", L"", Desktop({}), L"NoteBook|no|Memory|4096|CPU|name"},
        {"two adapters, unreadable driver values as the probe gives them", L"",
         Desktop({kAdapter0, kAdapter1}),
         L"NoteBook|no|Memory|4096|CPU|name|Display_0|adapter|GPUVersion_0|version|GPUDate_0|date"
         L"|Display_1|Second GPU|GPUVersion_1|null|GPUDate_1|null"},
        {"three adapters: only the first two", L"", Desktop({kAdapter0, kAdapter1, kAdapter2}),
         L"NoteBook|no|Memory|4096|CPU|name|Display_0|adapter|GPUVersion_0|version|GPUDate_0|date"
         L"|Display_1|Second GPU|GPUVersion_1|null|GPUDate_1|null"},
        {"nothing readable: empty processor, the report is still whole", L"", blankProbe,
         L"NoteBook|no|Memory|0|CPU|"},
        {"texts go in unchanged, separators and blanks included", L"x|y", raw,
         L"Stage3D|x|y|NoteBook|no|Memory|4096|CPU|        Intel(R) Core(TM) "
         L"i5|Display_0|a|b|GPUVersion_0|1&2"
         L"|GPUDate_0|<3>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildUserDataReport(c.userData, c.info), c.expected);
    }
}

TEST(UserDataReport, NotebookUnlessNoBatteryAndNoKnownLife)
{
    struct Case {
        std::uint8_t flag, percent;
        bool notebook;
    };
    // 100 and 101 mark the boundary: a percentage of 100 is known, 101 is not. The 129 row has the
    // 128 bit set yet expects a notebook, so the flag must be compared whole rather than masked.
    const Case cases[] = {
        {128, 255, false},
        {128, 101, false},
        // Any other battery flag, or a known percentage, counts as a battery.
        {128, 100, true},
        {128, 0, true},
        {1, 255, true},
        {8, 90, true},
        {255, 255, true},
        {0, 0, true},
        {129, 255, true},
    };
    for (const Case& c : cases) {
        // Without the int casts the stream would print the 8-bit values as characters.
        SCOPED_TRACE(::testing::Message() << int(c.flag) << " / " << int(c.percent));
        EXPECT_EQ(IsNotebook(c.flag, c.percent), c.notebook);
        SystemInfo info = Desktop({});
        info.batteryFlag = c.flag;
        info.batteryLifePercent = c.percent;
        // Both prefixes are 12 characters long. The user data must be empty, or the report would
        // start with "Stage3D".
        EXPECT_EQ(BuildUserDataReport(L"", info).substr(0, 12),
                  c.notebook ? L"NoteBook|yes" : L"NoteBook|no|");
    }
}

TEST(UserDataReport, MemoryInWholeMebibytes)
{
    struct Case {
        std::uint64_t bytes;
        const wchar_t* text;
    };
    // Division rounds down: 8000000000 / 1048576 is about 7629.39, giving "7629", and one byte
    // short of a mebibyte gives "0". The ull suffix keeps shifts such as 64 << 30 from overflowing
    // int.
    const Case cases[] = {
        {4ull << 30, L"4096"},   {8000000000ull, L"7629"}, {(1ull << 20) - 1, L"0"}, {0, L"0"},
        {64ull << 30, L"65536"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatPhysicalMemory(c.bytes), c.text);
    }
}

TEST(UserDataReport, RequestEscapesOnlyWhenPlacedIntoTheCall)
{
    // The ampersand and angle brackets must be escaped exactly once. If the report escaped them
    // too, the request would escape the ampersands again.
    SystemInfo info = Desktop({{L"R&D <GPU>", L"1", L"2"}});
    EXPECT_EQ(
        BuildMovieRequest(L"GetUserData", BuildUserDataReport(L"", info)),
        L"<invoke name=\"GetUserData\" returntype=\"xml\"><arguments><string>NoteBook|no|Memory|4096|CPU|name"
        L"|Display_0|R&amp;D &lt;GPU&gt;|GPUVersion_0|1|GPUDate_0|2</string></arguments></invoke>");
}

} // namespace
