/*
 * Checks two rules: which strip slots lie under a client point, and which links count as web
 * addresses. The point test takes its rectangles from the global thePosition, so its table holds
 * only for the coordinates stored there. Both tests walk a table and print the point or link of a
 * row that fails.
 */
#include <gtest/gtest.h>

#include "base/Position.h"
#include "base/WebLink.h"
#include "frame/StripRules.h"

namespace {

StripRects ClientRects()
{
    // The slot number serves as both array index and GetRect argument, so SlotsAt can be compared
    // with the kSlot constants.
    StripRects rects;
    for (short i = 0; i < kStripSlotCount; ++i)
        rects[static_cast<size_t>(i)] = thePosition.GetRect(i);
    return rects;
}

TEST(StripRules, ClickTableWithOverlapsAndExclusiveEdges)
{
    struct Case {
        int x, y;
        std::vector<int> slots;
    };
    // The slots are compared as an ordered list: at 720,117 Service must come before Minimize, so
    // a change in the order fails even with the same two slots.
    const Case cases[] = {
        {298, 117, {kSlotOfficial}}, // top-left corner is inside
        {365, 141, {kSlotOfficial}}, // last pixel
        {366, 130, {}},              // right edge is outside
        {300, 142, {}},              // bottom edge is outside
        {297, 130, {}},
        {374, 117, {kSlotRecharge}},
        {441, 141, {kSlotRecharge}},
        {442, 120, {}},
        {600, 130, {kSlotForum}},
        {653, 130, {}},
        {660, 117, {kSlotService}},
        {727, 141, {kSlotService}},
        {728, 130, {}},
        // Service and minimise overlap on the row y = 117, x 718 to 727.
        {720, 117, {kSlotService, kSlotMinimize}},
        {727, 117, {kSlotService, kSlotMinimize}},
        {720, 116, {kSlotMinimize}},
        {720, 118, {kSlotService}},
        {733, 117, {kSlotMinimize}},
        {734, 110, {}}, // between minimise and close
        {738, 103, {kSlotClose}},
        {753, 117, {kSlotClose}},
        {754, 110, {}},
        {745, 118, {}},
        {0, 0, {}},
        {-1, -1, {}},
    };
    const StripRects rects = ClientRects();
    for (const Case& c : cases)
        EXPECT_EQ(SlotsAt(rects, c.x, c.y), c.slots) << c.x << "," << c.y;
}

TEST(StripRules, OnlyWebAddressesGoToTheShell)
{
    struct Case {
        const wchar_t* link;
        bool open;
    };
    const Case cases[] = {
        {L"http://www.kestrune.net/", true},
        {L"https://www.kestrune.net/pay?x=1", true},
        {L"HTTPS://WWW.KESTRUNE.NET/", true},
        {L"Http://x", true},
        {L"", false},
        {L"http://", false},
        {L"https://", false},
        {L"http:/x", false},
        {L"httpx://x", false},
        {L" http://x", false},
        {L"file:///C:/windows/system32/calc.exe", false},
        {L"C:\\windows\\system32\\calc.exe", false},
        {L"calc.exe", false},
        {L"mailto:help@kestrune.net", false},
        {L"javascript:alert(1)", false},
        {L"\\\\server\\share\\setup.exe", false},
        {L"ftp://files.kestrune.net/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWebLink(c.link), c.open) << testing::PrintToString(std::wstring(c.link));
}

} // namespace
