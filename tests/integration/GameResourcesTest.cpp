// The game window's resources as the executable carries them: the title-bar
// skin loads as a 260 x 120, 24-bit bitmap whose regions the window copies
// from, and dialog template 102 creates the Flash player (here the stand-in)
// with its stored properties in place of the placeholder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Dialog.h"
#include "controls/ShockwaveFlash.h"
#include "integration/StandinClasses.h"
#include "resource.h"

namespace {

TEST(GameResources, TitleSkinLoadsAsA24BitBitmapOf260By120)
{
    HBITMAP skin =
        static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_TITLE_SKIN),
                                          IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(skin, nullptr);
    DIBSECTION dib = {};
    ASSERT_EQ(::GetObjectW(skin, sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
    EXPECT_EQ(dib.dsBm.bmWidth, 260);
    EXPECT_EQ(dib.dsBm.bmHeight, 120);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 24);

    // Selected into a memory DC, as the window draws from it: the strip's
    // columns agree (it is stretched sideways), and every button's hover
    // image differs from its normal one somewhere.
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, skin);
    for (int y = 0; y < 27; ++y) {
        EXPECT_EQ(::GetPixel(dc, 8, y), ::GetPixel(dc, 10, y)) << "strip row " << y;
    }
    struct Pair {
        int x, w, normalY, hoverY, h;
    };
    const Pair buttons[] = {
        {0, 29, 35, 64, 26},   {28, 28, 35, 64, 26},  {56, 28, 35, 64, 26},  {84, 33, 35, 64, 26},
        {120, 44, 39, 60, 19}, {167, 28, 35, 64, 26}, {196, 28, 35, 64, 26}, {225, 28, 35, 64, 26},
    };
    for (const Pair& b : buttons) {
        bool differs = false;
        for (int y = 0; y < b.h && !differs; ++y) {
            for (int x = b.x; x < b.x + b.w && !differs; ++x)
                differs = ::GetPixel(dc, x, b.normalY + y) != ::GetPixel(dc, x, b.hoverY + y);
        }
        EXPECT_TRUE(differs) << "button at x " << b.x;
    }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(skin);
}

class GameTemplateDialog : public CDialog {
public:
    GameTemplateDialog() : CDialog(IDD_GAME_WINDOW) {}
};

class GameResourcesStandin : public StandinTest {};

TEST_F(GameResourcesStandin, GameTemplateHoldsThePlayerWithItsStoredProperties)
{
    GameTemplateDialog dlg;
    ASSERT_TRUE(dlg.Create());

    wchar_t caption[32] = {};
    ::GetWindowTextW(dlg.m_hWnd, caption, 32);
    EXPECT_STREQ(caption, L"Client");
    const DWORD style = static_cast<DWORD>(dlg.GetStyle());
    for (DWORD bit : {DWORD(WS_POPUP), DWORD(WS_CAPTION), DWORD(WS_SYSMENU), DWORD(WS_THICKFRAME),
                      DWORD(WS_MINIMIZEBOX), DWORD(WS_MAXIMIZEBOX)})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;

    // The only control: the player, created by its class in place of the
    // placeholder.
    COleControlSite* site = dlg.GetOleControlSite(IDC_SHOCKWAVEFLASH);
    ASSERT_NE(site, nullptr);
    HWND player = ::GetDlgItem(dlg.m_hWnd, IDC_SHOCKWAVEFLASH);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(::GetWindow(player, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(::GetWindow(::GetWindow(dlg.m_hWnd, GW_CHILD), GW_HWNDNEXT), nullptr);

    RECT expected = {71, 36, 71 + 113, 36 + 60};
    ::MapDialogRect(dlg.m_hWnd, &expected);
    RECT actual = {};
    ::GetWindowRect(player, &actual);
    ::MapWindowPoints(nullptr, dlg.m_hWnd, reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_TRUE(::EqualRect(&expected, &actual));

    CShockwaveFlash flash;
    ASSERT_TRUE(flash.SubclassDlgItem(IDC_SHOCKWAVEFLASH, &dlg));
    const Json state = Standins().Result(flash.GetControlUnknown(), StandinClasses::Cmd("state"));
    const Json* properties = state.Find("properties");
    ASSERT_NE(properties, nullptr) << state.Dump();
    const std::pair<const char*, const char*> stored[] = {
        {"Movie", ""},        {"WMode", "Window"},        {"Quality2", "High"},
        {"Scale", "ShowAll"}, {"AllowNetworking", "all"}, {"AllowFullScreen", "false"}};
    for (const auto& [name, value] : stored)
        EXPECT_EQ(properties->GetString(name, "(missing)"), value) << name;

    dlg.DestroyWindow();
}

} // namespace
