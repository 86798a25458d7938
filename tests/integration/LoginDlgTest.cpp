// The login on its background, with the stand-in page and player in place
// of the real controls: the child chosen at creation, title and icon, the
// hidden support movie, the browser revealed once, the app: navigations
// through the page, the user data, and keys: Enter and Escape close
// nothing, while the page gets Tab, Backspace and the arrows although its
// window asks the dialog for no keys.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestFolders.h"
#include "app/LoginWindow.h"
#include "base/Addresses.h"
#include "base/ClientIdentity.h"
#include "base/Language.h"
#include "base/Paths.h"
#include "base/RelaunchCommandLine.h"
#include "base/LoginResult.h"
#include "base/Manifest.h"
#include "framework/OleControlSite.h"
#include "integration/ControlTestDialog.h"
#include "integration/StandinClasses.h"
#include "frame/LoginBackgroundDlg.h"
#include "login/LoginDlg.h"
#include "resource.h"

namespace {

RECT WindowRect(HWND window)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    return rect;
}

// The rectangle of `window` in the client coordinates of `dialog`.
RECT RectIn(HWND dialog, HWND window)
{
    RECT rect = WindowRect(window);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool TakeQuit(int* code)
{
    MSG msg;
    if (!::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    *code = static_cast<int>(msg.wParam);
    return true;
}

// Runs `action` once from inside whatever message loop runs next.
std::function<void()> g_fromLoop;
void CALLBACK RunFromLoop(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    if (auto action = std::move(g_fromLoop))
        action();
}

class LoginDlgTest : public StandinTest {
protected:
    void SetUp() override
    {
        StandinTest::SetUp();
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
        manifest.loginPage = L"http://login.example.test/page";
        manifest.officialSite = L"http://www.example.test/";
        int code = 0;
        while (TakeQuit(&code)) {
        }
    }
    void TearDown() override
    {
        background.reset();
        Gdiplus::GdiplusShutdown(m_token);
        StandinTest::TearDown();
    }

    // The background with a choice of child: the login when `goToLogin`,
    // else none.
    CLoginBackgroundDlg& MakeBackground(bool goToLogin)
    {
        background = std::make_unique<CLoginBackgroundDlg>(
            [this, goToLogin](CLoginBackgroundDlg& parent) -> std::unique_ptr<CDialog> {
                ++factoryCalls;
                if (!goToLogin)
                    return nullptr;
                auto dlg = std::make_unique<CLoginDlg>(manifest, &parent);
                dlg->m_relaunch = [this](const std::wstring& verb) {
                    relaunches.push_back(verb);
                    return true;
                };
                login = dlg.get();
                return dlg;
            });
        return *background;
    }

    // Created modeless (the controls' events fire synchronously).
    CLoginDlg& ShowLogin()
    {
        CLoginBackgroundDlg& bg = MakeBackground(true);
        EXPECT_TRUE(bg.Create());
        EXPECT_NE(login, nullptr);
        return *login;
    }

    IUnknown* Browser() const { return login->GetOleControlSite(IDC_LOGIN_BROWSER)->GetControlUnknown(); }
    HWND BrowserWindow() const { return login->GetOleControlSite(IDC_LOGIN_BROWSER)->GetControlWindow(); }
    IUnknown* Player() const { return login->GetOleControlSite(IDC_LOGIN_FLASH)->GetControlUnknown(); }

    Json Navigate(const std::wstring& url, int frame = 0)
    {
        Json command = StandinClasses::Cmd("navigate");
        command.Set("url", std::string(url.begin(), url.end()));
        command.Set("frame", frame);
        return Standins().Result(Browser(), command);
    }
    std::string Location()
    {
        return Standins().Result(Browser(), StandinClasses::Cmd("state")).GetString("location");
    }
    // Until the page the dialog navigated to has loaded in the top-level
    // browser (it completes by itself, posted).
    void WaitForLoginPage()
    {
        const std::string page(manifest.loginPage.begin(), manifest.loginPage.end());
        ASSERT_TRUE(ControlTestDialog::PumpUntil([&] { return Location() == page; }));
    }
    // The top-level browser goes to `url` and loads it, as a link the
    // player follows would.
    void LoadTopPage(const std::string& url)
    {
        Json manual = StandinClasses::Cmd("set");
        manual.Set("auto_complete", false);
        Standins().Result(Browser(), manual);
        Json go = StandinClasses::Cmd("navigate");
        go.Set("url", url);
        ASSERT_FALSE(Standins().Result(Browser(), go).GetBool("cancelled", true));
        Json complete = StandinClasses::Cmd("complete");
        complete.Set("url", url);
        Standins().Result(Browser(), complete);
        ASSERT_EQ(Location(), url);
    }
    // A frame of the page loads `url`; returns its index.
    int AddFrame(const std::string& url)
    {
        Json command = StandinClasses::Cmd("frame");
        command.Set("url", url);
        return static_cast<int>(Standins().Result(Browser(), command).GetNumber("frame"));
    }
    Json NewWindow(int version, const std::string& url)
    {
        Json command = StandinClasses::Cmd("newwindow");
        command.Set("version", version);
        command.Set("url", url);
        return Standins().Result(Browser(), command);
    }
    // A frame completing a document: DocumentComplete, synchronously.
    void CompleteDocument(const std::string& url)
    {
        Json command = StandinClasses::Cmd("frame");
        command.Set("url", url);
        command.Set("document", true);
        Standins().Result(Browser(), command);
    }
    void FsCommand(const std::string& command, const std::string& args)
    {
        Json fs = StandinClasses::Cmd("fscommand");
        fs.Set("command", command);
        fs.Set("args", args);
        Standins().Result(Player(), fs);
    }

    Manifest manifest;
    std::unique_ptr<CLoginBackgroundDlg> background;
    CLoginDlg* login = nullptr;
    int factoryCalls = 0;
    std::vector<std::wstring> relaunches;

private:
    ULONG_PTR m_token = 0;
};

TEST_F(LoginDlgTest, ChildChosenAtCreation)
{
    for (const bool goToLogin : {false, true}) {
        login = nullptr;
        CLoginBackgroundDlg& bg = MakeBackground(goToLogin);
        ASSERT_TRUE(bg.Create());
        EXPECT_EQ(factoryCalls, goToLogin ? 2 : 1);
        if (goToLogin) {
            ASSERT_NE(login, nullptr);
            EXPECT_EQ(bg.GetChildDialog(), login);
        } else {
            // Until the update dialog exists the background shows alone.
            EXPECT_EQ(bg.GetChildDialog(), nullptr);
        }
        EXPECT_TRUE(bg.IsWindowVisible());
        background.reset();
    }
}

bool* s_shown = nullptr;

// Sees every show of a window of this thread, however brief. A function of
// its own: a lambda does not convert to the 32-bit build's stdcall HOOKPROC.
LRESULT CALLBACK NoteShows(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_SHOWWINDOW && message->wParam && s_shown)
        *s_shown = true;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// A start that ends while the background is being made (another start of
// the user is updating) leaves no window that was ever shown.
TEST_F(LoginDlgTest, ABackgroundToldToEndUnseenIsNeverShown)
{
    bool shown = false;
    CLoginBackgroundDlg bg([&](CLoginBackgroundDlg& parent) -> std::unique_ptr<CDialog> {
        parent.EndUnseen();
        return nullptr;
    });
    s_shown = &shown;
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, NoteShows, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(bg.DoModal(), CDialog::kModalAborted);
    EXPECT_EQ(bg.m_hWnd, nullptr);
    EXPECT_FALSE(shown);
    // The hook does see a background that is shown.
    ASSERT_TRUE(MakeBackground(false).Create());
    ::UnhookWindowsHookEx(hook);
    s_shown = nullptr;
    EXPECT_TRUE(shown);
}

TEST_F(LoginDlgTest, LayeredBackgroundWithTitleIconAndTheLoginExactlyOnTop)
{
    CLoginDlg& dlg = ShowLogin();
    CLoginBackgroundDlg& bg = *background;

    const RECT window = WindowRect(bg.m_hWnd);
    EXPECT_EQ(window.right - window.left, 800);
    EXPECT_EQ(window.bottom - window.top, 588);
    EXPECT_NE(bg.GetExStyle() & WS_EX_LAYERED, 0u);
    const RECT child = WindowRect(dlg.m_hWnd);
    EXPECT_TRUE(::EqualRect(&window, &child));
    EXPECT_EQ(::GetWindow(dlg.m_hWnd, GW_OWNER), bg.m_hWnd);
    EXPECT_TRUE(dlg.IsWindowVisible());

    // Publisher and game title with nothing between; the large icon only.
    EXPECT_EQ(bg.GetWindowTextW(), theIdentity.GetPublisher() + theLanguage.GetText(TextId::GameName));
    EXPECT_EQ(bg.GetWindowTextW().find(L' '), std::wstring::npos);
    EXPECT_NE(bg.SendMessageW(WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(bg.SendMessageW(WM_GETICON, ICON_SMALL, 0), 0);

    // The strip is set up: the close button shows its picture.
    EXPECT_NE(::SendMessageW(dlg.GetDlgItem(IDC_LOGIN_CLOSE), STM_GETIMAGE, IMAGE_BITMAP, 0), 0);

    // The dialog stays exactly on its background when that moves.
    ::SetWindowPos(bg.m_hWnd, nullptr, 37, 21, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT moved = WindowRect(bg.m_hWnd);
    const RECT movedChild = WindowRect(dlg.m_hWnd);
    EXPECT_EQ(moved.left, 37);
    EXPECT_TRUE(::EqualRect(&moved, &movedChild));
}

TEST_F(LoginDlgTest, HiddenPlayerLoadsTheSupportMovie)
{
    ShowLogin();
    const HWND player = login->GetOleControlSite(IDC_LOGIN_FLASH)->GetControlWindow();
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(::IsWindowVisible(player));
    const RECT rect = RectIn(login->m_hWnd, player);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right - rect.left, 10);
    EXPECT_EQ(rect.bottom - rect.top, 10);

    const Json state = Standins().Result(Player(), StandinClasses::Cmd("state"));
    const std::wstring movie = GetSupportMovieAddress();
    EXPECT_EQ(state.GetString("movie"), std::string(movie.begin(), movie.end()));
    EXPECT_EQ(state.Find("properties")->GetString("WMode"), "Direct");
}

TEST_F(LoginDlgTest, BrowserRevealedOnceByTheFirstDocumentOtherThanBlank)
{
    ShowLogin();
    const HWND browser = BrowserWindow();
    ASSERT_NE(browser, nullptr);

    // Hidden at 0 x 0 while the blank page completes.
    CompleteDocument("about:blank");
    RECT rect = RectIn(login->m_hWnd, browser);
    EXPECT_EQ(rect.right - rect.left, 0);
    EXPECT_EQ(rect.bottom - rect.top, 0);

    // The login page, navigated unchanged, completes: shown on rectangle 6.
    ASSERT_TRUE(ControlTestDialog::PumpUntil([&] {
        const RECT r = RectIn(login->m_hWnd, browser);
        return r.right - r.left > 0;
    }));
    rect = RectIn(login->m_hWnd, browser);
    EXPECT_EQ(rect.left, 272);
    EXPECT_EQ(rect.top, 153);
    EXPECT_EQ(rect.right - rect.left, 484);
    EXPECT_EQ(rect.bottom - rect.top, 360);
    EXPECT_EQ(Standins().Result(Browser(), StandinClasses::Cmd("state")).GetString("location"),
              "http://login.example.test/page");

    // Later documents leave it where it is.
    ::MoveWindow(browser, 5, 6, 70, 80, TRUE);
    CompleteDocument("http://login.example.test/frame");
    rect = RectIn(login->m_hWnd, browser);
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.right - rect.left, 70);
}

TEST_F(LoginDlgTest, AppNavigationsAreCancelledAndOnlyTheirVerbsAct)
{
    ShowLogin();
    struct Case {
        const wchar_t* url;
        bool cancelled;
    };
    // None of these may end the login or give it a game address.
    const Case cases[] = {
        {L"APP://loadgame/x", false}, // the scheme test is case-sensitive
        {L"app://LoadGame/x", true},  // so is the verb: swallowed, nothing done
        {L"app://finished", true},
        {L"app://whatever/y", true},
        {L"app:", true},
        {L"javascript:void(0)", false},
        {L"http://login.example.test/next", false},
    };
    for (const Case& c : cases) {
        const Json result = Navigate(c.url);
        EXPECT_EQ(result.GetBool("cancelled", !c.cancelled), c.cancelled)
            << std::string(c.url, c.url + wcslen(c.url));
    }
    EXPECT_TRUE(login->Result().gameAddress.empty());
    EXPECT_TRUE(relaunches.empty());
    EXPECT_TRUE(login->IsWindowVisible());
    EXPECT_TRUE(background->IsWindowVisible());
    int code = 0;
    EXPECT_FALSE(TakeQuit(&code));
}

// The application's factory with a real check: a relaunch from outside the
// data folder is decided for the login, and nothing is installed, whatever
// the verb (a quoted path with blanks is one item).
TEST_F(LoginDlgTest, TheFactoryMakesTheChildTheCheckDecided)
{
    testing_support::ScratchFolder scratch(L"install");
    const std::wstring target = scratch / L"Tarnwick.exe";
    testing_support::WriteAll(target, "old bytes");
    for (const wchar_t* verb : {L"StartTempPathFile", L"refresh", L"ReStart"}) {
        CStartupCheck check({L"Norvale1.0", verb, target});
        check.Begin();
        CLoginBackgroundDlg window(MakeChildFactory(check));
        ASSERT_TRUE(window.Create());
        EXPECT_NE(dynamic_cast<CLoginDlg*>(window.GetChildDialog()), nullptr);
        EXPECT_TRUE(check.Finish().goToLogin);
    }
    const std::vector<unsigned char> bytes = testing_support::ReadAll(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old bytes");
    int code = 0;
    EXPECT_FALSE(TakeQuit(&code));
    ::DeleteFileW((GetDesktopFolder() + L"\\KestruneStrathvane.lnk").c_str());
}

TEST_F(LoginDlgTest, ReloadMeRelaunchesWithReStartAndQuits)
{
    ShowLogin();
    WaitForLoginPage();
    const Json result = Navigate(L"app://reloadme");
    EXPECT_TRUE(result.GetBool("cancelled"));
    EXPECT_EQ(relaunches, std::vector<std::wstring>{RelaunchVerb::ReStart});
    int code = -1;
    EXPECT_TRUE(TakeQuit(&code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(login->Result().gameAddress.empty());
}

TEST_F(LoginDlgTest, LoadGameStoresTheAddressAndEndsTheModalBackground)
{
    struct Case {
        const wchar_t* url;
        const wchar_t* address;
    };
    const Case cases[] = {
        {L"app://loadgame/http://game.example.test/Main.swf?s=1", L"http://game.example.test/Main.swf?s=1"},
        {L"app://loadgame/", L""},
        {L"app:xxloadgameYhttp://game.example.test/x.swf", L"http://game.example.test/x.swf"}, // by position
    };
    for (const Case& c : cases) {
        login = nullptr;
        CLoginBackgroundDlg& bg = MakeBackground(true);
        Json reply;
        g_fromLoop = [&] {
            WaitForLoginPage();
            reply = Navigate(c.url);
        };
        ::SetTimer(nullptr, 0, 50, RunFromLoop);

        const INT_PTR result = bg.DoModal();

        EXPECT_EQ(result, IDCANCEL); // WM_CLOSE: the default cancel
        EXPECT_TRUE(reply.GetBool("cancelled"));
        EXPECT_EQ(login->Result().gameAddress, c.address);
        EXPECT_EQ(bg.m_hWnd, nullptr);
        int code = 0;
        EXPECT_FALSE(TakeQuit(&code));
        background.reset();
    }
}

// The lines this process has written to the data folder's support log.
std::vector<std::string> OwnLogEvents()
{
    const std::vector<unsigned char> bytes = testing_support::ReadAll(GetDataFolder() + L"support.log");
    const std::string text(bytes.begin(), bytes.end());
    const std::string mark = "[" + std::to_string(::GetCurrentProcessId()) + "] ";
    std::vector<std::string> events;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (const size_t at = line.find(mark); at != std::string::npos)
            events.push_back(line.substr(at + mark.size()));
        start = end + 2;
    }
    return events;
}

// Only the login page itself may end the login: an app: navigation of a
// frame, or of the top-level browser once it shows another host's page, is
// cancelled, does nothing and leaves one log line without addresses.
TEST_F(LoginDlgTest, AppNavigationsActOnlyFromTheLoginPageItself)
{
    GetDataFolder(); // the log is written only where the folder exists
    struct Case {
        const char* name;
        const char* topPage;   // loaded after the login page; null: it stays
        const char* framePage; // null: the top-level browser navigates
        bool acts;
        const char* logged;
    };
    const Case cases[] = {
        {"the login page", nullptr, nullptr, true, nullptr},
        {"the login host sent on to https", "https://login.example.test/page", nullptr, true, nullptr},
        {"another page of the login host", "http://LOGIN.example.test/other?x=1", nullptr, true, nullptr},
        {"a frame of the login host", nullptr, "http://login.example.test/frame", false,
         "login: app: reloadme ignored, it came from a frame"},
        {"an advertisement's frame", nullptr, "http://ads.example.test/banner", false,
         "login: app: reloadme ignored, it came from a frame"},
        {"another host's page", "http://evil.example.test/page", nullptr, false,
         "login: app: reloadme ignored, the page is not on the login page's host"},
        {"the login host on another port", "http://login.example.test:8080/page", nullptr, false,
         "login: app: reloadme ignored, the page is not on the login page's host"},
        {"a file", "file:///C:/login.example.test/page", nullptr, false,
         "login: app: reloadme ignored, the page is not on the login page's host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relaunches.clear();
        ShowLogin();
        WaitForLoginPage();
        if (c.topPage)
            LoadTopPage(c.topPage);
        const int frame = c.framePage ? AddFrame(c.framePage) : 0;
        const size_t logged = OwnLogEvents().size();

        const Json reply = Navigate(L"app://reloadme", frame);

        EXPECT_TRUE(reply.GetBool("cancelled"));
        int code = -1;
        EXPECT_EQ(TakeQuit(&code), c.acts);
        EXPECT_EQ(relaunches.size(), c.acts ? 1u : 0u);
        const std::vector<std::string> events = OwnLogEvents();
        const std::vector<std::string> added(events.begin() + static_cast<std::ptrdiff_t>(logged),
                                             events.end());
        EXPECT_EQ(added, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
        background.reset();
    }
}

// A game address the login hands on is an absolute web address: anything
// else keeps the login open and is logged.
TEST_F(LoginDlgTest, GameAddressesOtherThanWebAddressesKeepTheLogin)
{
    GetDataFolder();
    ShowLogin();
    WaitForLoginPage();
    const wchar_t* addresses[] = {
        L"\\\\evil.example.test\\share\\x.swf",
        L"file://evil.example.test/share/x.swf",
        L"game/Main.swf",
        L"javascript:alert(1)",
        L"ftp://game.example.test/Main.swf",
        L"http:\\\\evil.example.test\\share\\x.swf",
    };
    for (const wchar_t* address : addresses) {
        const std::wstring text = address;
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        const size_t logged = OwnLogEvents().size();
        EXPECT_TRUE(Navigate(L"app://loadgame/" + text).GetBool("cancelled"));
        EXPECT_TRUE(login->Result().gameAddress.empty());
        const std::vector<std::string> events = OwnLogEvents();
        ASSERT_EQ(events.size(), logged + 1);
        EXPECT_EQ(events.back(),
                  "login: app: loadgame ignored, the game address is not an http or https address");
    }
    EXPECT_TRUE(login->IsWindowVisible());
    EXPECT_TRUE(background->IsWindowVisible());
    int code = 0;
    EXPECT_FALSE(TakeQuit(&code));
}

// No page opens a window of its own; a pop-up's web address goes to the
// player's browser, and nothing else reaches the shell.
TEST_F(LoginDlgTest, PopUpsAreCancelledAndOnlyWebAddressesReachTheShell)
{
    ShowLogin();
    std::vector<std::wstring> opened;
    login->m_openLink = [&](const std::wstring& link) { opened.push_back(link); };
    struct Case {
        int version;
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {3, "http://www.example.test/news?id=1", true},
        {3, "HTTPS://pay.example.test/", true},
        {3, "file:///C:/Windows/notepad.exe", false},
        {3, "\\\\evil.example.test\\share\\run.exe", false},
        {3, "javascript:alert(1)", false},
        {3, "mailto:support@example.test", false},
        {3, "", false},
        {2, "", false}, // NewWindow2 names no address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        const Json reply = NewWindow(c.version, c.url);
        EXPECT_TRUE(reply.GetBool("cancelled"));
        const std::wstring url(c.url, c.url + strlen(c.url));
        EXPECT_EQ(opened, c.opens ? std::vector<std::wstring>{url} : std::vector<std::wstring>{});
    }
    EXPECT_TRUE(login->IsWindowVisible());
}

TEST_F(LoginDlgTest, SecondUserDataReplacesTheFirst)
{
    ShowLogin();
    FsCommand("AddUserData", "first");
    EXPECT_EQ(login->Result().userData, L"first");
    FsCommand("AddUserData", "second|value");
    EXPECT_EQ(login->Result().userData, L"second|value");
    FsCommand("adduserdata", "ignored");
    FsCommand("Other", "ignored");
    EXPECT_EQ(login->Result().userData, L"second|value");
}

TEST_F(LoginDlgTest, EnterAndEscapeCloseNothing)
{
    CLoginDlg& dlg = ShowLogin();
    const HWND targets[] = {background->m_hWnd, dlg.m_hWnd, BrowserWindow()};
    for (const HWND target : targets) {
        for (const WPARAM key : {VK_RETURN, VK_ESCAPE}) {
            MSG msg = {target, WM_KEYDOWN, key, 1};
            // What the modal loop does with it.
            if (!CWnd::PreTranslateChain(&msg, background->m_hWnd)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
    }
    ControlTestDialog::PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(background->IsWindowVisible());
    EXPECT_TRUE(dlg.IsWindowVisible());
    int code = 0;
    EXPECT_FALSE(TakeQuit(&code));
}

TEST_F(LoginDlgTest, PageKeysReachThePageThroughItsActiveObject)
{
    ShowLogin();
    const HWND browser = BrowserWindow();
    Json keys = StandinClasses::Cmd("keys");
    keys.Set("want", false);
    Standins().Result(Browser(), keys);
    ASSERT_EQ(::SendMessageW(browser, WM_GETDLGCODE, 0, 0), 0);

    for (const WPARAM key : {VK_TAB, VK_BACK, VK_DELETE, VK_LEFT, VK_DOWN, VK_RETURN}) {
        const double since = NextSeq(Browser());
        MSG msg = {browser, WM_KEYDOWN, key, 1};
        EXPECT_TRUE(CWnd::PreTranslateChain(&msg, background->m_hWnd)) << key;

        const std::vector<Json> asked =
            Calls(Browser(), "TranslateAccelerator", "IOleInPlaceActiveObject", since);
        ASSERT_EQ(asked.size(), 1u) << key;
        EXPECT_EQ(asked[0].GetString("hr"), "0x00000000");
        const std::vector<Json> received = Calls(Browser(), "WM_KEYDOWN", "window", since);
        ASSERT_EQ(received.size(), 1u) << key;
        EXPECT_EQ(received[0].Find("args")->Items().at(0).AsNumber(), key);
    }

    // A key the page does not take goes on to the dialog as before.
    const double since = NextSeq(Browser());
    MSG letter = {browser, WM_KEYDOWN, 'A', 1};
    CWnd::PreTranslateChain(&letter, background->m_hWnd);
    const std::vector<Json> asked =
        Calls(Browser(), "TranslateAccelerator", "IOleInPlaceActiveObject", since);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].GetString("hr"), "0x00000001");
    EXPECT_TRUE(login->IsWindowVisible());
}

} // namespace
