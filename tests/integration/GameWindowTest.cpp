// The game window from its template with the player stand-in: the title
// bar's geometry through the real hit test and hover, its tooltips, the
// sound calls on minimize, restore, the Sound button and the hide toggle,
// the menus, the size limits, the player version prompt, the exit
// confirmation on Close, F5 and the keys, the commands (the cleaner opens
// for real) and the user data report.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/Addresses.h"
#include "base/Language.h"
#include "base/LoginResult.h"
#include "controls/MovieRequest.h"
#include "framework/ErrorReport.h"
#include "framework/WinApp.h"
#include "game/GameMessages.h"
#include "game/GameWindow.h"
#include "integration/FrameworkTestDialog.h"
#include "integration/MessageBoxWatcher.h"
#include "integration/StandinClasses.h"
#include "resource.h"

namespace {

const std::wstring kGameAddress = L"http://127.0.0.1/game/Main.swf";

// The game window with its relaunch and download page recorded, the screen
// size chosen by the test, and a look at the player right after binding
// (before the version check).
class TestGameDlg : public CGameWindow {
public:
    explicit TestGameDlg(const LoginResult& login) : CGameWindow(login)
    {
        m_relaunch = [this](const std::wstring& verb) {
            relaunched.push_back(verb);
            return true;
        };
        m_openDownloadPage = [this](const std::wstring& address) { opened.push_back(address); };
    }

    IUnknown* Flash() const { return m_flash.GetControlUnknown(); }
    HWND FlashWindow() const { return m_flash.GetSafeHwnd(); }
    bool MutedByClient() const { return m_bMutedByClient; }

    std::function<void(IUnknown* flash)> onBound;
    // The monitor the window believes it is on.
    MonitorArea area = {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}};
    // Every change to the tray icon: the message and the fields it sets.
    struct IconChange {
        DWORD message;
        UINT flags;
        bool operator==(const IconChange&) const = default;
    };
    std::vector<IconChange> iconChanges;
    std::vector<std::wstring> relaunched;
    std::vector<std::wstring> opened;
    int cancels = 0;

protected:
    void DoDataExchange() override
    {
        CGameWindow::DoDataExchange();
        if (onBound)
            onBound(m_flash.GetControlUnknown());
    }
    MonitorArea GetMonitorArea() const override { return area; }
    BOOL NotifyIcon(DWORD message, NOTIFYICONDATAW& data) override
    {
        iconChanges.push_back({message, data.uFlags});
        return CGameWindow::NotifyIcon(message, data);
    }
    void OnCancel() override
    {
        ++cancels;
        CGameWindow::OnCancel();
    }
};

struct MenuItem {
    UINT id;
    std::wstring text; // empty for a separator
    bool operator==(const MenuItem&) const = default;
};

// Runs this thread's messages for a while.
void PumpFor(std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

std::vector<MenuItem> ReadMenu(HMENU menu)
{
    std::vector<MenuItem> items;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        ::GetMenuStringW(menu, i, text, 128, MF_BYPOSITION);
        items.push_back({::GetMenuItemID(menu, i), text});
    }
    ::DestroyMenu(menu);
    return items;
}

class GameWindowTest : public StandinTest {
protected:
    void SetUp() override
    {
        StandinTest::SetUp();
        if (HasFatalFailure())
            return;
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&controls);
    }
    void TearDown() override
    {
        if (m_dlg && m_dlg->m_hWnd)
            m_dlg->DestroyWindow();
        m_dlg.reset();
        TakeQuitRequest();
        StandinTest::TearDown();
    }

    // Creates the window with the player reporting `version` (null: the
    // player cannot report one); the movie publishes the sound, settings and
    // report functions.
    TestGameDlg& Open(const char* version = "WIN 10,1,102,65")
    {
        m_dlg = std::make_unique<TestGameDlg>(m_login);
        if (m_area)
            m_dlg->area = *m_area;
        m_dlg->onBound = [this, version](IUnknown* flash) {
            Json set = StandinClasses::Cmd("set_version");
            if (version)
                set.Set("version", version);
            Standins().Command(flash, set);
            Json publish = StandinClasses::Cmd("publish");
            Json functions = Json::MakeObject();
            for (const char* name :
                 {"SetSoundOn", "SetSoundOff", "PopSetPanel", "GetUserData", "SetIsDesktop"})
                functions.Set(name, "<undefined/>");
            publish.Set("functions", functions);
            Standins().Command(flash, publish);
        };
        EXPECT_TRUE(m_dlg->Create());
        return *m_dlg;
    }

    // The function names of the CallFunction calls since `since`.
    std::vector<std::string> CalledFunctions(double since = 0)
    {
        std::vector<std::string> names;
        for (const Json& entry : Calls(m_dlg->Flash(), "CallFunction", {}, since)) {
            const std::string request = entry.Find("args")->Items().at(0).AsString();
            const size_t start = request.find('"') + 1;
            names.push_back(request.substr(start, request.find('"', start) - start));
        }
        return names;
    }
    std::vector<std::string> CallFunctionRequests(double since = 0)
    {
        std::vector<std::string> requests;
        for (const Json& entry : Calls(m_dlg->Flash(), "CallFunction", {}, since))
            requests.push_back(entry.Find("args")->Items().at(0).AsString());
        return requests;
    }

    // A non-client mouse message at window coordinates (x, y).
    LRESULT SendAtWindowPoint(UINT message, int x, int y, WPARAM wParam = 0)
    {
        RECT window = {};
        m_dlg->GetWindowRect(&window);
        return m_dlg->SendMessageW(message, wParam, MAKELPARAM(window.left + x, window.top + y));
    }

    void Publish(const char* name, const std::string& reply)
    {
        Json publish = StandinClasses::Cmd("publish");
        publish.Set("name", name);
        publish.Set("reply", reply);
        Standins().Command(m_dlg->Flash(), publish);
    }

    Json FlashCall(const std::wstring& request)
    {
        Json command = StandinClasses::Cmd("flashcall");
        command.Set("request", testing_support::Narrow(request));
        return Standins().Result(m_dlg->Flash(), command);
    }

    // Restored and placed at (0, 0) with the given size.
    void Place(int width, int height)
    {
        m_dlg->SendMessageW(WM_SYSCOMMAND, SC_RESTORE);
        ::SetWindowPos(m_dlg->m_hWnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // What the login hands the window: the movie's address and the user data.
    LoginResult m_login{kGameAddress, L""};
    // The monitor the next window opens on; the dialog's own when none.
    std::optional<MonitorArea> m_area;
    std::unique_ptr<TestGameDlg> m_dlg;
};

TEST_F(GameWindowTest, InitialisationLoadsTheMovieAndSetsThePlayerUp)
{
    TestGameDlg& dlg = Open();
    EXPECT_EQ(dlg.GetWindowTextW(), L"");
    EXPECT_TRUE(::IsZoomed(dlg.m_hWnd));
    EXPECT_EQ(dlg.GetStyle() & WS_SYSMENU, 0u);

    const Json state = Standins().Result(dlg.Flash(), StandinClasses::Cmd("state"));
    EXPECT_EQ(state.GetString("movie"), testing_support::Narrow(kGameAddress));
    const Json* variables = state.Find("variables");
    ASSERT_NE(variables, nullptr) << state.Dump();
    EXPECT_EQ(variables->GetString("$AllowScriptAccess"), "*");
    const Json* properties = state.Find("properties");
    ASSERT_NE(properties, nullptr) << state.Dump();
    EXPECT_EQ(properties->GetString("BGColor"), "000000") << properties->Dump();
    ASSERT_NE(properties->Find("BackgroundColor"), nullptr) << properties->Dump();
    EXPECT_EQ(properties->Find("BackgroundColor")->Dump(), "0");

    // The player fills the client area.
    RECT client = {}, player = {};
    dlg.GetClientRect(&client);
    ::GetWindowRect(dlg.FlashWindow(), &player);
    EXPECT_EQ(player.right - player.left, client.right);
    EXPECT_EQ(player.bottom - player.top, client.bottom);
}

TEST_F(GameWindowTest, TitleBarGeometryAt1500Pixels)
{
    TestGameDlg& dlg = Open();
    Place(1500, 800);
    RECT window = {};
    dlg.GetWindowRect(&window);
    ASSERT_EQ(window.right - window.left, 1500);

    // The client area lies 28 pixels below the top and 3 inside the sides.
    POINT origin = {0, 0};
    ::ClientToScreen(dlg.m_hWnd, &origin);
    EXPECT_EQ(origin.x - window.left, 3);
    EXPECT_EQ(origin.y - window.top, 28);
    RECT client = {};
    dlg.GetClientRect(&client);
    EXPECT_EQ(client.right, 1494);
    EXPECT_EQ(client.bottom, window.bottom - window.top - 31);

    struct Hit {
        int x, y;
        LRESULT code;
    };
    const Hit hits[] = {
        {1466, 0, HTSYSMENU},   {1498, 25, HTSYSMENU},   // Close (1466, 0, 1499, 26)
        {1438, 0, HTMAXBUTTON}, {1465, 24, HTMAXBUTTON}, // Maximize (1438, 0, 1466, 25)
        {1410, 0, HTMINBUTTON}, {1437, 24, HTMINBUTTON}, // Minimize (1410, 0, 1438, 25)
    };
    for (const Hit& hit : hits) {
        SCOPED_TRACE(testing::Message() << hit.x << "," << hit.y);
        EXPECT_EQ(SendAtWindowPoint(WM_NCHITTEST, hit.x, hit.y), hit.code);
    }
    // Outside them the system answers, never with one of those three.
    for (const POINT p : {POINT{1465, 25}, POINT{1409, 10}, POINT{1499, 10}, POINT{1400, 10}}) {
        const LRESULT code = SendAtWindowPoint(WM_NCHITTEST, p.x, p.y);
        EXPECT_TRUE(code != HTSYSMENU && code != HTMAXBUTTON && code != HTMINBUTTON) << p.x << "," << p.y;
    }

    // Hover codes through the title-bar mouse moves: every button's corners.
    struct Hover {
        int x, y, code;
    };
    const Hover hovers[] = {
        {1466, 0, 3},  {1498, 25, 3}, {1438, 0, 1}, {1410, 24, 2}, {1382, 0, 6},  {1409, 24, 6},
        {1354, 0, 5},  {1381, 24, 5}, {1295, 4, 4}, {1338, 22, 4}, {1339, 10, 0}, {1295, 3, 0},
        {1294, 10, 0}, {1353, 10, 0}, {20, 10, 0},  {1499, 10, 0},
    };
    for (const Hover& hover : hovers) {
        SCOPED_TRACE(testing::Message() << hover.x << "," << hover.y);
        SendAtWindowPoint(WM_NCMOUSEMOVE, hover.x, hover.y, HTNOWHERE);
        EXPECT_EQ(dlg.GetHoverButton(), hover.code);
    }
}

TEST_F(GameWindowTest, TooltipsNameTheButtonsAndFollowMaximize)
{
    TestGameDlg& dlg = Open();
    const HWND tip = dlg.GetToolTip();
    ASSERT_NE(tip, nullptr);
    auto toolText = [&](UINT tool) {
        wchar_t text[80] = {};
        TOOLINFOW info = {};
        info.cbSize = sizeof(info);
        info.hwnd = dlg.m_hWnd;
        info.uId = tool;
        info.lpszText = text;
        ::SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
        return std::wstring(text);
    };
    auto toolRect = [&](UINT tool) {
        TOOLINFOW info = {};
        info.cbSize = sizeof(info);
        info.hwnd = dlg.m_hWnd;
        info.uId = tool;
        ::SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info));
        return info.rect;
    };

    // Shown maximized: tool 5 offers to restore.
    ASSERT_TRUE(::IsZoomed(dlg.m_hWnd));
    EXPECT_EQ(toolText(5), L"Restore Down");
    const std::pair<UINT, std::wstring> texts[] = {
        {1, L"Settings"}, {2, L"Sound"}, {3, L"Hide Window"}, {4, L"Minimize"}, {6, L"Close"}};
    for (const auto& [tool, text] : texts)
        EXPECT_EQ(toolText(tool), text) << tool;

    Place(1500, 800);
    EXPECT_EQ(toolText(5), L"Maximize");
    // Tool rectangles in client coordinates: above the client area.
    const RECT close = toolRect(6);
    EXPECT_EQ((std::vector<LONG>{close.left, close.top, close.right, close.bottom}),
              (std::vector<LONG>{1463, -28, 1496, -2}));
    const RECT settings = toolRect(1);
    EXPECT_EQ((std::vector<LONG>{settings.left, settings.top, settings.right, settings.bottom}),
              (std::vector<LONG>{1292, -24, 1336, -5}));

    // The Maximize button maximizes; the tooltip follows.
    const TitleRect maximize = dlg.GetTitleBarLayout().maximize;
    SendAtWindowPoint(WM_NCLBUTTONDOWN, maximize.left + 1, maximize.top + 1, HTNOWHERE);
    EXPECT_TRUE(::IsZoomed(dlg.m_hWnd));
    EXPECT_EQ(toolText(5), L"Restore Down");
    dlg.SendMessageW(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_FALSE(::IsZoomed(dlg.m_hWnd));
    EXPECT_EQ(toolText(5), L"Maximize");
}

// A real click, through the input queue, so that the system's own handling
// of the press (which tracks the mouse until the button comes up) runs too.
void ClickAtScreen(int x, int y)
{
    ::SetCursorPos(x, y);
    PumpFor(std::chrono::milliseconds(200));
    INPUT input[2] = {};
    input[0].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].type = INPUT_MOUSE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &input[0], sizeof(INPUT));
    PumpFor(std::chrono::milliseconds(200));
    ::SendInput(1, &input[1], sizeof(INPUT));
    PumpFor(std::chrono::milliseconds(500));
}

// Under Wine a window manager frames the window itself, over our title
// bar, unless the prefix says Managed = "N".
bool WineManagesWindows()
{
    wchar_t value[8] = {};
    DWORD size = sizeof(value);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", L"Managed", RRF_RT_REG_SZ, nullptr,
                       value, &size) != ERROR_SUCCESS)
        return ::GetModuleHandleW(L"ntdll.dll") &&
               ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
    return value[0] != L'N' && value[0] != L'n';
}

TEST_F(GameWindowTest, ClickOnMaximizeMaximizesOnce)
{
    if (WineManagesWindows())
        GTEST_SKIP() << "the window manager owns the title bar's clicks; set Managed=N in the prefix";
    TestGameDlg& dlg = Open();
    Place(1100, 700);
    ::SetForegroundWindow(dlg.m_hWnd);
    RECT window = {};
    dlg.GetWindowRect(&window);
    const TitleRect maximize = dlg.GetTitleBarLayout().maximize;
    ClickAtScreen(window.left + maximize.left + 10, window.top + 10);
    EXPECT_TRUE(::IsZoomed(dlg.m_hWnd));
}

TEST_F(GameWindowTest, SoundCallsOnMinimizeRestoreButtonAndHide)
{
    TestGameDlg& dlg = Open();
    using Names = std::vector<std::string>;

    double since = NextSeq(dlg.Flash());
    dlg.SendMessageW(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_EQ(CalledFunctions(since), Names{"SetSoundOff"});
    EXPECT_FALSE(dlg.IsSoundOn());
    since = NextSeq(dlg.Flash());
    dlg.SendMessageW(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_EQ(CalledFunctions(since), Names{"SetSoundOn"});
    EXPECT_TRUE(dlg.IsSoundOn());

    // The Sound button off; minimizing and restoring then call nothing.
    Place(1500, 800);
    const TitleRect sound = dlg.GetTitleBarLayout().sound;
    since = NextSeq(dlg.Flash());
    SendAtWindowPoint(WM_NCLBUTTONDOWN, sound.left + 2, sound.top + 2, HTNOWHERE);
    EXPECT_EQ(CalledFunctions(since), Names{"SetSoundOff"});
    EXPECT_FALSE(dlg.IsSoundOn());
    since = NextSeq(dlg.Flash());
    dlg.SendMessageW(WM_SYSCOMMAND, SC_MINIMIZE);
    dlg.SendMessageW(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_EQ(CalledFunctions(since), Names{});
    // Hiding with the sound off calls nothing either.
    dlg.SendMessageW(WM_HOTKEY, CGameWindow::HOTKEY_ID_HIDE);
    dlg.SendMessageW(WM_HOTKEY, CGameWindow::HOTKEY_ID_HIDE);
    EXPECT_EQ(CalledFunctions(since), Names{});

    // The button on again; hiding mutes, showing unmutes, once each.
    since = NextSeq(dlg.Flash());
    SendAtWindowPoint(WM_NCLBUTTONDOWN, sound.left + 2, sound.top + 2, HTNOWHERE);
    EXPECT_EQ(CalledFunctions(since), Names{"SetSoundOn"});
    since = NextSeq(dlg.Flash());
    dlg.SendMessageW(WM_HOTKEY, CGameWindow::HOTKEY_ID_HIDE);
    EXPECT_TRUE(dlg.IsHidden());
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_TRUE(dlg.IsSoundOn());
    EXPECT_EQ(CalledFunctions(since), Names{"SetSoundOff"});
    since = NextSeq(dlg.Flash());
    dlg.SendMessageW(WM_HOTKEY, CGameWindow::HOTKEY_ID_HIDE);
    EXPECT_FALSE(dlg.IsHidden());
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(CalledFunctions(since), Names{"SetSoundOn"});

    // The tray icon's left click and the menu command toggle too.
    dlg.SendMessageW(WM_TRAY_NOTIFY, CTitleBarFrame::kTrayIconId, WM_LBUTTONDOWN);
    EXPECT_TRUE(dlg.IsHidden());
    dlg.SendMessageW(WM_COMMAND, ID_GAME_HIDE_UNHIDE);
    EXPECT_FALSE(dlg.IsHidden());
    EXPECT_FALSE(dlg.MutedByClient());
}

TEST_F(GameWindowTest, MenusAndTheVersionItem)
{
    TestGameDlg& dlg = Open();
    const std::vector<MenuItem> settings = {{ID_GAME_REFRESH, L"Refresh"},
                                            {ID_GAME_CLEAR_CACHE, L"Clear Cache"},
                                            {0, L""},
                                            {ID_GAME_FLASH_SETTINGS, L"Flash Settings"}};
    EXPECT_EQ(ReadMenu(dlg.CreateSettingsMenu()), settings);

    // The movie's version becomes a fourth, inert item.
    FlashCall(BuildMovieRequest(L"SetVerText", L"1.0.3"));
    std::vector<MenuItem> withVersion = settings;
    withVersion.push_back({0, theLanguage.GetText(TextId::GameVersion) + L"1.0.3"});
    EXPECT_EQ(ReadMenu(dlg.CreateSettingsMenu()), withVersion);

    EXPECT_EQ(ReadMenu(dlg.CreateTrayMenu()),
              (std::vector<MenuItem>{{ID_GAME_REFRESH, L"Refresh"},
                                     {ID_GAME_HIDE_UNHIDE, L"Hide/Unhide (&F9)"},
                                     {ID_GAME_CLEAR_CACHE, L"Clear Cache"},
                                     {0, L""},
                                     {ID_GAME_FLASH_SETTINGS, L"Flash Settings"},
                                     {ID_GAME_EXIT, L"Close"}}));
}

TEST_F(GameWindowTest, MovieSetsTitleClockAndSoundButton)
{
    TestGameDlg& dlg = Open();
    FlashCall(BuildMovieRequest(L"SetTitleText", L"Realm One"));
    FlashCall(BuildMovieRequest(L"SyncDesktopTimer", L"90000"));
    EXPECT_EQ(dlg.GetClockSeconds(), 25 * 3600);
    // With the client's own publisher word the clock is shown.
    EXPECT_EQ(dlg.GetTitleBarText(), L"Realm One    25:00:00");
    // The clock tick keeps a value ahead of the local time...
    dlg.SendMessageW(WM_TIMER, CTitleBarFrame::TIMER_ID_CLOCK);
    EXPECT_EQ(dlg.GetClockSeconds(), 25 * 3600);
    // ...and replaces one behind it.
    FlashCall(BuildMovieRequest(L"SyncDesktopTimer", L"-5"));
    dlg.SendMessageW(WM_TIMER, CTitleBarFrame::TIMER_ID_CLOCK);
    EXPECT_GE(dlg.GetClockSeconds(), 0);

    FlashCall(BuildMovieRequest(L"SetSoundBtnOff"));
    EXPECT_FALSE(dlg.IsSoundOn());
    FlashCall(BuildMovieRequest(L"SetSoundBtnOn"));
    EXPECT_TRUE(dlg.IsSoundOn());
}

// The title bar, the window and the movie bridge call each other: a message
// in the application's private range, from another thread as from another
// process, changes nothing, and a bogus pointer in it is never read. (The
// version text once came as a pointer in WM_USER + 106.)
TEST_F(GameWindowTest, PrivateRangeMessagesFromOutsideChangeNothing)
{
    TestGameDlg& dlg = Open();
    FlashCall(BuildMovieRequest(L"SetVerText", L"1.0.3"));
    FlashCall(BuildMovieRequest(L"SyncDesktopTimer", L"3600"));
    const std::wstring version = dlg.GetVersionText();
    const std::wstring title = dlg.GetWindowTextW();
    const std::int32_t clock = dlg.GetClockSeconds();
    const double since = NextSeq(dlg.Flash());

    const HWND window = dlg.m_hWnd;
    const WPARAM bogus = 0xDEADBEEF; // no memory of this process
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (UINT message = WM_USER + 100; message <= WM_USER + 110; ++message) {
            DWORD_PTR ignored = 0;
            ::SendMessageTimeoutW(window, message, bogus, bogus, SMTO_BLOCK, 5000, &ignored);
            ::PostMessageW(window, message, bogus, bogus);
        }
        done = true;
    });
    while (!done)
        PumpFor(std::chrono::milliseconds(20));
    sender.join();
    PumpFor(std::chrono::milliseconds(100));

    EXPECT_EQ(dlg.GetVersionText(), version);
    EXPECT_EQ(dlg.GetWindowTextW(), title);
    EXPECT_EQ(dlg.GetClockSeconds(), clock);
    EXPECT_TRUE(dlg.IsSoundOn());
    EXPECT_FALSE(dlg.IsHidden());
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(CalledFunctions(since), std::vector<std::string>{});
}

TEST_F(GameWindowTest, MaximizeLimitsComeFromTheWorkArea)
{
    TestGameDlg& dlg = Open();
    struct Case {
        const char* what;
        MonitorArea area;
        POINT position;
        POINT size;
        POINT maxTrack;
        POINT minTrack;
    };
    const POINT proposedTrack = {4000, 3000};
    const Case cases[] = {
        {"1920 x 1080",
         {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
         {210, 90},
         {1500, 900},
         {1500, 900},
         {1004, 630}},
        {"1366 x 768 above a taskbar",
         {{0, 0, 1366, 768}, {0, 0, 1366, 728}},
         {-4, -4},
         {1374, 736},
         proposedTrack,
         {1004, 630}},
        // Exactly 1500 wide is not limited.
        {"1500 x 1000",
         {{0, 0, 1500, 1000}, {0, 0, 1500, 1000}},
         {-4, 50},
         {1508, 900},
         {4000, 900},
         {1004, 630}},
        // 1280 x 800 at 125 %.
        {"1024 x 592 above a taskbar",
         {{0, 0, 1024, 640}, {0, 0, 1024, 592}},
         {-4, -4},
         {1032, 600},
         proposedTrack,
         {1004, 592}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dlg.area = c.area;
        MINMAXINFO info = {};
        info.ptMaxPosition = {-4, -4};
        info.ptMaxSize = {1234, 777};
        info.ptMaxTrackSize = proposedTrack;
        info.ptMinTrackSize = {100, 30};
        dlg.SendMessageW(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(info.ptMaxPosition.x, c.position.x);
        EXPECT_EQ(info.ptMaxPosition.y, c.position.y);
        EXPECT_EQ(info.ptMaxSize.x, c.size.x);
        EXPECT_EQ(info.ptMaxSize.y, c.size.y);
        EXPECT_EQ(info.ptMaxTrackSize.x, c.maxTrack.x);
        EXPECT_EQ(info.ptMaxTrackSize.y, c.maxTrack.y);
        EXPECT_EQ(info.ptMinTrackSize.x, c.minTrack.x);
        EXPECT_EQ(info.ptMinTrackSize.y, c.minTrack.y);
    }
    // A real resize stops at the smallest tracking size, lower where the
    // work area is.
    for (const Case& c : {cases[0], cases[3]}) {
        SCOPED_TRACE(c.what);
        dlg.area = c.area;
        Place(500, 300);
        RECT window = {};
        dlg.GetWindowRect(&window);
        EXPECT_EQ(window.right - window.left, c.minTrack.x);
        EXPECT_EQ(window.bottom - window.top, c.minTrack.y);
    }
}

TEST_F(GameWindowTest, TheRestoredWindowIsCentredInTheWorkArea)
{
    struct Case {
        const char* what;
        MonitorArea area;
        RECT restored;
    };
    const Case cases[] = {
        {"1920 x 1080 above a taskbar", {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {458, 205, 1462, 835}},
        // 1280 x 800 at 125 %, the taskbar above: the title bar stays below it.
        {"1024 x 592 below a taskbar", {{0, 0, 1024, 640}, {0, 48, 1024, 640}}, {10, 48, 1014, 640}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_area = c.area;
        TestGameDlg& dlg = Open();
        dlg.SendMessageW(WM_SYSCOMMAND, SC_RESTORE);
        RECT window = {};
        dlg.GetWindowRect(&window);
        EXPECT_EQ(window.left, c.restored.left);
        EXPECT_EQ(window.top, c.restored.top);
        EXPECT_EQ(window.right, c.restored.right);
        EXPECT_EQ(window.bottom, c.restored.bottom);
        dlg.DestroyWindow();
    }
}

// Wine has no Explorer to restart: the test takes the icon away as a
// restarted Explorer has lost it, then sends the window the message
// Explorer broadcasts once its taskbar is back.
TEST_F(GameWindowTest, TheTrayIconComesBackWithTheTaskbarWithoutTheBalloon)
{
    using Change = TestGameDlg::IconChange;
    constexpr UINT kIcon = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    TestGameDlg& dlg = Open();
    const HWND window = dlg.m_hWnd;
    // Only an icon the taskbar knows can be changed.
    const auto shown = [window] {
        NOTIFYICONDATAW probe = {};
        probe.cbSize = sizeof(probe);
        probe.hWnd = window;
        probe.uID = CTitleBarFrame::kTrayIconId;
        return ::Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
    };
    ASSERT_TRUE(shown()) << "no notification area to put the icon in";
    // The first time with the balloon.
    EXPECT_EQ(dlg.iconChanges, (std::vector<Change>{{NIM_ADD, kIcon}, {NIM_MODIFY, NIF_INFO}}));

    NOTIFYICONDATAW gone = {};
    gone.cbSize = sizeof(gone);
    gone.hWnd = window;
    gone.uID = CTitleBarFrame::kTrayIconId;
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &gone));
    ASSERT_FALSE(shown());

    const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_NE(taskbarCreated, 0u);
    dlg.iconChanges.clear();
    dlg.SendMessageW(taskbarCreated);
    EXPECT_TRUE(shown());
    EXPECT_EQ(dlg.iconChanges, (std::vector<Change>{{NIM_ADD, kIcon}}));

    // The message comes without a restart too: the icon that is still
    // there stays, and is removed with the window.
    dlg.iconChanges.clear();
    dlg.SendMessageW(taskbarCreated);
    EXPECT_TRUE(shown());
    EXPECT_EQ(dlg.iconChanges, (std::vector<Change>{{NIM_ADD, kIcon}, {NIM_MODIFY, kIcon}}));
    dlg.iconChanges.clear();
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.iconChanges, (std::vector<Change>{{NIM_DELETE, kIcon}}));
    EXPECT_FALSE(shown());
}

TEST_F(GameWindowTest, PlayerVersionPrompt)
{
    const std::wstring appTitle = AfxGetDefaultAppName();
    struct Case {
        const char* version; // null: the player reports none
        bool prompts;
        int answer;
    };
    const Case cases[] = {
        {"WIN 9,0,124,0", true, IDNO},
        {"WIN 10,1,85,3", true, IDYES},
        {"WIN 10,1,102,65", false, 0},
        {"WIN 11,1,102,55", false, 0},
        {"", true, IDNO},
        {nullptr, true, IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(none)");
        // A passing version shows nothing: the watcher finds no box.
        MessageBoxWatcher watcher(appTitle, c.prompts ? c.answer : IDNO,
                                  c.prompts ? std::chrono::seconds(20) : std::chrono::seconds(2));
        TestGameDlg& dlg = Open(c.version);
        ASSERT_TRUE(dlg.m_hWnd);
        // The watcher reads window texts, which needs this thread's
        // messages to run while it looks.
        if (!c.prompts)
            PumpFor(std::chrono::seconds(3));
        EXPECT_EQ(watcher.Wait(), c.prompts) << testing_support::Narrow(watcher.OtherTitle());
        if (c.prompts) {
            EXPECT_EQ(watcher.Text(), theLanguage.GetText(TextId::PlayerTooOld));
            EXPECT_EQ(watcher.Buttons(), (std::vector<int>{IDYES, IDNO}));
        }
        const bool yes = c.prompts && c.answer == IDYES;
        EXPECT_EQ(dlg.opened,
                  yes ? std::vector<std::wstring>{GetPlayerDownloadPage()} : std::vector<std::wstring>{});
        EXPECT_EQ(TakeQuitRequest(), yes ? 0 : -1);
        // The rest of the initialisation ran anyway.
        EXPECT_TRUE(::IsZoomed(dlg.m_hWnd));
        dlg.DestroyWindow();
    }
}

TEST_F(GameWindowTest, CloseAsksTheMovieFirst)
{
    TestGameDlg& dlg = Open();
    Publish("getUnfinishedInfo", "<string>Your quest is unfinished.\\nLeave anyway?</string>");
    const std::wstring caption = L"Confirm to exit game?";
    {
        MessageBoxWatcher watcher(caption, IDNO);
        EXPECT_EQ(dlg.SendMessageW(WM_SYSCOMMAND, SC_CLOSE), 1);
        ASSERT_TRUE(watcher.Wait()) << testing_support::Narrow(watcher.OtherTitle());
        EXPECT_EQ(watcher.Text(), L"Your quest is unfinished.\nLeave anyway?");
        EXPECT_EQ(watcher.Owner(), dlg.m_hWnd);
        EXPECT_EQ(dlg.cancels, 0);
        EXPECT_TRUE(dlg.IsWindowVisible());
    }
    // The title bar's Close button goes the same way.
    Place(1500, 800);
    const TitleRect close = dlg.GetTitleBarLayout().close;
    {
        MessageBoxWatcher watcher(caption, IDYES);
        SendAtWindowPoint(WM_NCLBUTTONDOWN, close.left + 3, close.top + 3, HTNOWHERE);
        ASSERT_TRUE(watcher.Wait()) << testing_support::Narrow(watcher.OtherTitle());
        EXPECT_EQ(dlg.cancels, 1);
    }
    EXPECT_TRUE(dlg.relaunched.empty());
}

TEST_F(GameWindowTest, RefreshAndKeys)
{
    TestGameDlg& dlg = Open();
    Publish("getUnfinishedInfo", "<string>Sure?</string>");
    const std::wstring caption = L"Confirm to exit game?";
    MSG f5 = {dlg.FlashWindow(), WM_KEYDOWN, VK_F5, 0};
    {
        MessageBoxWatcher watcher(caption, IDNO);
        dlg.PreTranslateMessage(&f5);
        ASSERT_TRUE(watcher.Wait()) << testing_support::Narrow(watcher.OtherTitle());
        EXPECT_TRUE(dlg.relaunched.empty());
        EXPECT_EQ(dlg.cancels, 0);
    }

    // Return and Escape go to the movie and never end the dialog; a right
    // click in the movie is swallowed.
    const double since = NextSeq(dlg.Flash());
    for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
        for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
            MSG msg = {dlg.FlashWindow(), message, key, 0x1C0001};
            EXPECT_TRUE(dlg.PreTranslateMessage(&msg));
        }
    }
    MSG right = {dlg.FlashWindow(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10)};
    EXPECT_TRUE(dlg.PreTranslateMessage(&right));
    EXPECT_EQ(dlg.cancels, 0);
    size_t keys = 0;
    for (const Json& entry : Standins().Journal(dlg.Flash(), since)) {
        const std::string method = entry.GetString("method");
        keys += method == "WM_KEYDOWN" || method == "WM_KEYUP" ? 1 : 0;
    }
    EXPECT_EQ(keys, 4u);

    {
        MessageBoxWatcher watcher(caption, IDYES);
        dlg.SendMessageW(WM_COMMAND, ID_GAME_REFRESH);
        ASSERT_TRUE(watcher.Wait()) << testing_support::Narrow(watcher.OtherTitle());
        EXPECT_EQ(dlg.relaunched, std::vector<std::wstring>{L"refresh"});
        EXPECT_EQ(dlg.cancels, 1);
    }
}

TEST_F(GameWindowTest, CommandsOfTheMenus)
{
    TestGameDlg& dlg = Open();
    double since = NextSeq(dlg.Flash());
    dlg.SendMessageW(WM_COMMAND, ID_GAME_FLASH_SETTINGS);
    EXPECT_EQ(CalledFunctions(since), std::vector<std::string>{"PopSetPanel"});

    // A movie without the settings panel or the sound functions: nothing,
    // not even an error report.
    const unsigned long reportsBefore = AfxGetErrorReportLog().reported;
    Json unpublish = StandinClasses::Cmd("unpublish");
    unpublish.Set("all", true);
    Standins().Command(dlg.Flash(), unpublish);
    dlg.SendMessageW(WM_COMMAND, ID_GAME_FLASH_SETTINGS);
    dlg.SendMessageW(WM_HOTKEY, CGameWindow::HOTKEY_ID_HIDE); // mutes
    dlg.SendMessageW(WM_HOTKEY, CGameWindow::HOTKEY_ID_HIDE); // unmutes
    EXPECT_EQ(AfxGetErrorReportLog().reported, reportsBefore);

    // Clear Cache opens the cleaner modally; the game window stays.
    {
        MessageBoxWatcher watcher(theLanguage.GetText(TextId::CacheCleaningTool), IDCANCEL);
        dlg.SendMessageW(WM_COMMAND, ID_GAME_CLEAR_CACHE);
        ASSERT_TRUE(watcher.Wait()) << testing_support::Narrow(watcher.OtherTitle());
        const std::vector<int>& buttons = watcher.Buttons();
        EXPECT_NE(std::find(buttons.begin(), buttons.end(), IDC_BUTTON_CLEAN), buttons.end());
        EXPECT_TRUE(dlg.IsWindowVisible());
        EXPECT_EQ(dlg.cancels, 0);
    }

    // Exit: the quit request, no question.
    dlg.SendMessageW(WM_COMMAND, ID_GAME_EXIT);
    EXPECT_EQ(TakeQuitRequest(), 0);
}

TEST_F(GameWindowTest, AddUserDataGetsAFreshReportEachTime)
{
    m_login.userData = L"gpu<ok>";
    TestGameDlg& dlg = Open();
    const double since = NextSeq(dlg.Flash());
    for (int i = 0; i < 2; ++i) {
        Json fs = StandinClasses::Cmd("fscommand");
        fs.Set("command", "AddUserData");
        fs.Set("args", "ignored");
        Standins().Command(dlg.Flash(), fs);
    }
    const std::vector<std::string> requests = CallFunctionRequests(since);
    ASSERT_EQ(requests.size(), 2u);
    const std::string prefix =
        "<invoke name=\"GetUserData\" returntype=\"xml\"><arguments><string>Stage3D|gpu&lt;ok&gt;|NoteBook|";
    for (const std::string& request : requests) {
        EXPECT_EQ(request.rfind(prefix, 0), 0u) << request;
        EXPECT_NE(request.find("|Memory|"), std::string::npos) << request;
        EXPECT_NE(request.find("|CPU|"), std::string::npos) << request;
    }
}

} // namespace
