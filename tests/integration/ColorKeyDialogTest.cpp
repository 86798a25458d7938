// The colour-keyed dialog and its button strip on the login dialog's own template: the colour
// key, OK and Cancel closing the parent, and the button strip (pictures on
// their rectangles, hover images per tick, the click table with its overlap
// and exclusive edges, safe links, minimise, the quit confirmation).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Language.h"
#include "base/Position.h"
#include "framework/OleControlSite.h"
#include "integration/DialogTemplateBuilder.h"
#include "integration/MessageBoxWatcher.h"
#include "integration/StandinClasses.h"
#include "frame/ButtonStrip.h"
#include "frame/ColorKeyDialog.h"
#include "resource.h"

namespace {

// Stands for the background window: records what the frame sends it.
class RecordingParent : public CDialog {
public:
    // The template has no child controls; the window exists only to be the strip dialog's parent
    // and receive its messages.
    RecordingParent() : CDialog(DialogTemplateBuilder(L"Parent", 100, 80, WS_POPUP).Build()) {}
    ~RecordingParent() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
    int closes = 0;
    std::vector<WPARAM> sysCommands;

    // WM_CLOSE is counted and swallowed, so the parent survives and one test can close it more
    // than once. WM_SYSCOMMAND is swallowed too, so a minimise request is recorded but never
    // carried out.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CLOSE) {
            ++closes;
            return 0;
        }
        if (message == WM_SYSCOMMAND) {
            // The system uses the low four bits of wParam for itself, so they are masked off
            // before the value is compared with SC_MINIMIZE.
            sysCommands.push_back(wParam & 0xFFF0);
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

// What the login dialog does with the strip, on its template.
class StripDialog : public CColorKeyDialog {
public:
    StripDialog(CWnd* parent, CButtonStrip::Links links)
        : CColorKeyDialog(IDD_LOGIN, parent),
          strip(std::move(links))
    {
        // Links land in `opened` instead of being launched. The lambda captures this, so the
        // dialog must stay where it was constructed.
        strip.m_openLink = [this](const std::wstring& link) { opened.push_back(link); };
    }
    ~StripDialog() override
    {
        if (m_hWnd)
            DestroyWindow();
    }

    CButtonStrip strip;
    std::vector<std::wstring> opened;

    BOOL OnInitDialog() override
    {
        CColorKeyDialog::OnInitDialog();
        // The position of an id in this list is its slot number. Control() repeats the same order,
        // and the two must change together.
        strip.Setup(*this, {IDC_LOGIN_OFFICIAL, IDC_LOGIN_RECHARGE, IDC_LOGIN_FORUM, IDC_LOGIN_SERVICE,
                            IDC_LOGIN_MINIMIZE, IDC_LOGIN_CLOSE});
        SetTimer(CButtonStrip::kHoverTimer, CButtonStrip::kHoverPeriodMs);
        return TRUE;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_LBUTTONDOWN:
            // The cast to short keeps the sign: a point left of or above the client area stays
            // negative instead of becoming a value near 65535.
            strip.OnLButtonDown({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
            break;
        case WM_TIMER:
            strip.OnTimer();
            break;
        case WM_DESTROY: {
            // The base class handles the message before the strip does, and its result is kept
            // because the strip's handler must not replace it.
            const LRESULT result = CColorKeyDialog::WindowProc(message, wParam, lParam);
            strip.OnDestroy();
            return result;
        }
        default:
            break;
        }
        return CColorKeyDialog::WindowProc(message, wParam, lParam);
    }

    HWND Control(int slot) const
    {
        static const UINT ids[] = {IDC_LOGIN_OFFICIAL, IDC_LOGIN_RECHARGE, IDC_LOGIN_FORUM,
                                   IDC_LOGIN_SERVICE,  IDC_LOGIN_MINIMIZE, IDC_LOGIN_CLOSE};
        return GetDlgItem(static_cast<int>(ids[slot]));
    }
    // The handle the static control shows at this moment. The tests compare it with the strip's
    // own handles to tell the normal picture from the hover one.
    HBITMAP Image(int slot) const
    {
        return reinterpret_cast<HBITMAP>(::SendMessageW(Control(slot), STM_GETIMAGE, IMAGE_BITMAP, 0));
    }
    void Click(int x, int y) { SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
};

// Dispatches what is waiting without blocking. It looks before it removes, so a WM_QUIT ends the
// loop but stays on the queue, where TakeQuit can still find it.
void PumpPosted()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) {
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// Takes a posted quit message off the queue; true when there was one, with
// its exit code.
bool TakeQuit(int* code)
{
    MSG msg;
    // The filter lets WM_QUIT alone through, so other messages stay queued. Without one, *code
    // keeps the caller's value.
    if (!::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    *code = static_cast<int>(msg.wParam);
    return true;
}

// One link for each of the first four slots: a web address, a local program, nothing, and a second
// web address. The click test expects the first and last to open and the middle two to do nothing.
const CButtonStrip::Links kLinks = {L"https://www.example.test/", L"C:\\windows\\system32\\calc.exe", L"",
                                    L"http://help.example.test/ask"};

class ColorKeyDialogTest : public StandinTest {
protected:
    void SetUp() override
    {
        StandinTest::SetUp();
        ASSERT_TRUE(parent.Create());
        dlg = std::make_unique<StripDialog>(&parent, kLinks);
        ASSERT_TRUE(dlg->Create());
        // Off the origin, so that client and screen coordinates differ.
        ::SetWindowPos(dlg->m_hWnd, nullptr, 60, 40, 800, 588, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The dialog goes before the parent it points to. A quit message left behind belongs to the
    // thread, not to a window, so it is taken off here; otherwise it would end a message loop in a
    // later test.
    void TearDown() override
    {
        dlg.reset();
        parent.DestroyWindow();
        int code = 0;
        TakeQuit(&code);
        StandinTest::TearDown();
    }

    // Takes client coordinates of the dialog and moves the real mouse cursor. For a borderless
    // window at (60, 40), client (330, 130) is screen (390, 170).
    void CursorAt(int x, int y)
    {
        POINT p = {x, y};
        ::ClientToScreen(dlg->m_hWnd, &p);
        ::SetCursorPos(p.x, p.y);
    }

    // Declared before dlg, so it is destroyed after the dialog that holds its address.
    RecordingParent parent;
    std::unique_ptr<StripDialog> dlg;
};

// The key removes only pixels of exactly its own colour, so the layered attribute and the brush
// that paints the background must agree. Both are checked against the same green.
TEST_F(ColorKeyDialogTest, BackgroundIsTheColourKeyAndLeftOut)
{
    EXPECT_NE(dlg->GetExStyle() & WS_EX_LAYERED, 0u);
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(::GetLayeredWindowAttributes(dlg->m_hWnd, &key, &alpha, &flags));
    EXPECT_EQ(key, RGB(0, 255, 0));
    EXPECT_NE(flags & LWA_COLORKEY, 0u);

    const HDC dc = ::GetDC(dlg->m_hWnd);
    const auto brush = reinterpret_cast<HBRUSH>(dlg->SendMessageW(
        WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dlg->m_hWnd)));
    ::ReleaseDC(dlg->m_hWnd, dc);
    LOGBRUSH logBrush = {};
    // GetObjectW returns the number of bytes it stored, so this also proves that the handle is a
    // real brush.
    ASSERT_EQ(::GetObjectW(brush, sizeof logBrush, &logBrush), static_cast<int>(sizeof logBrush));
    EXPECT_EQ(logBrush.lbStyle, static_cast<UINT>(BS_SOLID));
    EXPECT_EQ(logBrush.lbColor, RGB(0, 255, 0));
}

TEST_F(ColorKeyDialogTest, LoginTemplateHoldsThePageAndTheHiddenPlayer)
{
    EXPECT_EQ(dlg->GetStyle() & (WS_CAPTION | WS_THICKFRAME | WS_BORDER), 0u);
    EXPECT_NE(dlg->GetStyle() & WS_POPUP, 0u);

    COleControlSite* browser = dlg->GetOleControlSite(IDC_LOGIN_BROWSER);
    COleControlSite* flash = dlg->GetOleControlSite(IDC_LOGIN_FLASH);
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(flash, nullptr);
    // The style bit is read because IsWindowVisible would also depend on whether the dialog itself
    // is shown.
    EXPECT_NE(::GetWindowLongPtrW(browser->GetControlWindow(), GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_EQ(::GetWindowLongPtrW(flash->GetControlWindow(), GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_EQ(Standins().Result(browser->GetControlUnknown(), StandinClasses::Cmd("ping")).GetString("kind"),
              "browser");

    const Json state = Standins().Result(flash->GetControlUnknown(), StandinClasses::Cmd("state"));
    const Json* properties = state.Find("properties");
    ASSERT_NE(properties, nullptr) << state.Dump();
    const std::pair<const char*, const char*> stored[] = {{"WMode", "Direct"},
                                                          {"Quality2", "High"},
                                                          {"Scale", "ShowAll"},
                                                          {"AllowNetworking", "all"},
                                                          {"AllowFullScreen", "false"}};
    // The "(missing)" default keeps an absent property apart from one stored with an empty value.
    for (const auto& [name, value] : stored)
        EXPECT_EQ(properties->GetString(name, "(missing)"), value) << name << " in " << properties->Dump();
}

// The count is read straight after each SendMessageW with no pumping between, so the close has to
// reach the parent synchronously. The count runs on across both dialogs, from 1 to 2.
TEST_F(ColorKeyDialogTest, OkAndCancelCloseTheParent)
{
    dlg->SendMessageW(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(parent.closes, 1);

    StripDialog second(&parent, kLinks);
    ASSERT_TRUE(second.Create());
    second.SendMessageW(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(parent.closes, 2);
}

TEST_F(ColorKeyDialogTest, SetupPutsThePicturesOnTheirRectangles)
{
    // Width and height by slot: the four link buttons first, then minimise and close. The normal
    // and the hover picture of a slot must have the same size.
    const std::pair<int, int> sizes[] = {{68, 25}, {68, 25}, {68, 25}, {68, 25}, {16, 15}, {16, 15}};
    for (int slot = 0; slot < kStripSlotCount; ++slot) {
        const HWND control = dlg->Control(slot);
        ASSERT_NE(control, nullptr) << slot;
        EXPECT_EQ(::GetWindowLongPtrW(control, GWL_STYLE) & SS_TYPEMASK, SS_BITMAP) << slot;
        EXPECT_NE(::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE, 0) << slot;
        EXPECT_EQ(dlg->Image(slot), dlg->strip.NormalBitmap(slot)) << slot;

        RECT rect = {};
        ::GetWindowRect(control, &rect);
        ::MapWindowPoints(nullptr, dlg->m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        // The control's rectangle is in client coordinates by now, as the layout table's is. Right
        // and bottom are exclusive in both.
        const LayoutRect expected = thePosition.GetRect(static_cast<short>(slot));
        EXPECT_EQ((LayoutRect{rect.left, rect.top, rect.right, rect.bottom}), expected) << slot;

        for (HBITMAP bitmap : {dlg->strip.NormalBitmap(slot), dlg->strip.HoverBitmap(slot)}) {
            BITMAP info = {};
            ASSERT_TRUE(::GetObjectW(bitmap, sizeof info, &info)) << slot;
            EXPECT_EQ(std::make_pair(static_cast<int>(info.bmWidth), static_cast<int>(info.bmHeight)),
                      sizes[slot])
                << slot;
        }
    }
}

// The cases run in order on one dialog and each checks all slots, so a picture left over from the
// case before fails too: the official button must be back to normal once the cursor is at (720,
// 117). WM_TIMER is sent directly, so nothing waits for the real timer.
TEST_F(ColorKeyDialogTest, EveryTickShowsHoverImagesUnderTheCursor)
{
    struct Case {
        POINT cursor;
        std::vector<int> hovered;
        UINT_PTR timer;
    };
    const Case cases[] = {
        {{330, 130}, {kSlotOfficial}, 1},
        {{720, 117}, {kSlotService, kSlotMinimize}, 1},
        {{745, 110}, {kSlotClose}, 7}, // any timer refreshes the images
        {{366, 130}, {}, 1},           // right edge: outside
        {{20, 20}, {}, 1},
    };
    for (const Case& c : cases) {
        CursorAt(c.cursor.x, c.cursor.y);
        dlg->SendMessageW(WM_TIMER, c.timer, 0);
        for (int slot = 0; slot < kStripSlotCount; ++slot) {
            const bool hovered = std::find(c.hovered.begin(), c.hovered.end(), slot) != c.hovered.end();
            EXPECT_EQ(dlg->Image(slot),
                      hovered ? dlg->strip.HoverBitmap(slot) : dlg->strip.NormalBitmap(slot))
                << c.cursor.x << "," << c.cursor.y << " slot " << slot;
        }
    }

    // The hand cursor over a button, from the cursor's position.
    CursorAt(400, 130);
    // The message says (0, 0) while the cursor is at (400, 130), so the hand has to come from the
    // cursor's position and not from lParam.
    MSG move = {dlg->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(0, 0)};
    dlg->strip.ApplyHandCursor(move);
    // LoadCursorW returns the shared system cursor, so comparing handles is enough.
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
}

TEST_F(ColorKeyDialogTest, ClickTableOpensSafeLinksAndMinimisesTheParent)
{
    struct Case {
        POINT point;
        std::vector<std::wstring> opened;
        bool minimized;
    };
    // The points probe the edges. The official button starts at (298, 117) and its picture is 68 x
    // 25, so (365, 141) is the last pixel inside, while x = 366 and y = 142 are outside. (720,
    // 117) lies in both the service and the minimise rectangle, (725, 110) in minimise alone, and
    // x = 734 is past its right edge.
    const Case cases[] = {
        {{298, 117}, {kLinks[0]}, false}, {{365, 141}, {kLinks[0]}, false},
        {{366, 130}, {}, false}, // right edge
        {{330, 142}, {}, false}, // bottom edge
        {{380, 120}, {}, false}, // a program, not a web address: ignored
        {{600, 130}, {}, false}, // empty link
        {{700, 130}, {kLinks[3]}, false}, {{720, 117}, {kLinks[3]}, true}, // service and minimise both
        {{725, 110}, {}, true},           {{734, 110}, {}, false},
    };
    for (const Case& c : cases) {
        dlg->opened.clear();
        parent.sysCommands.clear();
        dlg->Click(c.point.x, c.point.y);
        // Anything the click posted to the parent is delivered here, before the records are
        // compared.
        PumpPosted();
        EXPECT_EQ(dlg->opened, c.opened) << c.point.x << "," << c.point.y;
        const std::vector<WPARAM> expected =
            c.minimized ? std::vector<WPARAM>{SC_MINIMIZE} : std::vector<WPARAM>{};
        EXPECT_EQ(parent.sysCommands, expected) << c.point.x << "," << c.point.y;
    }
}

// A click on close brings up a message box that holds Click until it is answered. The watcher
// therefore has to exist before the click, and each one lives in its own block so that the first
// is gone before the second starts.
TEST_F(ColorKeyDialogTest, CloseAsksAndQuitsOnlyOnOk)
{
    const std::wstring caption = theLanguage.GetText(TextId::QuitCaption);
    int code = -1;
    {
        MessageBoxWatcher watcher(caption, IDCANCEL);
        dlg->Click(745, 110);
        ASSERT_TRUE(watcher.Wait()) << "other box: " << testing_support::Narrow(watcher.OtherTitle());
        EXPECT_EQ(watcher.Text(), theLanguage.GetText(TextId::StillRunningQuestion));
        EXPECT_EQ(watcher.Owner(), dlg->m_hWnd);
        EXPECT_EQ(watcher.Buttons(), (std::vector<int>{IDOK, IDCANCEL}));
    }
    // After Cancel there must be no quit message, and the dialog must still be alive. code stays
    // -1, so the 0 checked at the end can only come from the second answer.
    EXPECT_FALSE(TakeQuit(&code));
    EXPECT_TRUE(dlg->m_hWnd && ::IsWindow(dlg->m_hWnd));

    {
        MessageBoxWatcher watcher(caption, IDOK);
        dlg->Click(753, 117);
        ASSERT_TRUE(watcher.Wait());
    }
    ASSERT_TRUE(TakeQuit(&code));
    EXPECT_EQ(code, 0);
}

} // namespace
