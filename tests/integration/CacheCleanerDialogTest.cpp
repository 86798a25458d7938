// The cache cleaning dialog, run modally from its template and driven from a
// second thread as a user would: type into the edit box, wait for the
// confirmation timer, click the start button, press Enter. The clean-up
// reaches a planted application-data folder instead of the user's.
#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CacheTree.h"
#include "CaptionFit.h"
#include "TestFolders.h"
#include "base/Language.h"
#include "cleaner/CacheFolders.h"
#include "cleaner/CacheCleanerDlg.h"
#include "resource.h"

using namespace cache_tree;
using testing_support::Exists;
using testing_support::Narrow;
using testing_support::ScratchFolder;

namespace {

// Also called from the driver thread. For a window of the same process GetWindowTextW sends
// WM_GETTEXT, so the call waits until the dialog's thread answers. Text beyond 511 characters is
// cut off.
std::wstring TextOf(HWND hwnd)
{
    wchar_t text[512] = {};
    ::GetWindowTextW(hwnd, text, 512);
    return text;
}

// The dialog with its clean-up pointed at a planted folder, a record of
// what the click did and in which state, a count of confirmation ticks and
// a guard that ends a stuck run.
class TestCacheCleanerDlg : public CCacheCleanerDlg {
public:
    // Must differ from 1, the timer id that WindowProc counts as a confirmation tick.
    static constexpr UINT_PTR kGuardTimer = 77;
    static constexpr INT_PTR kGuardFired = -2;
    // Sent by the driver: clicks the start button, then notes whether it is
    // enabled before anything else can run on this thread.
    static constexpr UINT kClickAndLook = WM_APP + 40;

    struct BusyLook {
        bool busyVisible = false;
        // One entry per control, in the order of the id list in LookAtBusyState.
        std::vector<bool> othersVisible;
        std::wstring busyText;
        LOGFONTW font = {};
    };

    explicit TestCacheCleanerDlg(std::wstring appData) : m_appData(std::move(appData)) {}

    // Set on the dialog's thread and polled by the driver, hence atomic. It turns non-null only
    // after the base class has finished its initialisation, so a script never sees half-prepared
    // controls.
    std::atomic<HWND> window{nullptr};
    std::atomic<int> confirmTicks{0};
    // Filled on the dialog's thread without a lock. The tests read it, like busyLooks, only after
    // RunDriven has joined the driver and returned.
    std::vector<std::string> cleaned;
    std::vector<BusyLook> busyLooks;
    // Starts as true so that ExpectRestored fails if kClickAndLook was never handled.
    bool enabledRightAfterClick = true;

    BOOL OnInitDialog() override
    {
        const BOOL result = CCacheCleanerDlg::OnInitDialog();
        SetTimer(kGuardTimer, 60000);
        window = m_hWnd;
        return result;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Handled before the base class sees it. The timer is stopped first so that it cannot fire
        // again while the dialog is ending.
        if (message == WM_TIMER && wParam == kGuardTimer) {
            KillTimer(kGuardTimer);
            EndDialog(kGuardFired);
            return 0;
        }
        // BM_CLICK goes to a window of this same thread, so it is a direct call: the click
        // handler, clean-up included, has returned before the button's state is read. The driver's
        // own SendMessageW returns only after that.
        if (message == kClickAndLook) {
            ::SendMessageW(GetDlgItem(IDC_BUTTON_CLEAN), BM_CLICK, 0, 0);
            enabledRightAfterClick = ::IsWindowEnabled(GetDlgItem(IDC_BUTTON_CLEAN)) != FALSE;
            return 0;
        }
        // The base class handles the tick before it is counted. Once the driver sees a higher
        // confirmTicks, the start button already reflects that tick; counting first would let the
        // driver read the old state.
        const LRESULT result = CCacheCleanerDlg::WindowProc(message, wParam, lParam);
        if (message == WM_TIMER && wParam == 1)
            ++confirmTicks;
        return result;
    }

protected:
    void ClearFlashCache() override
    {
        // The look comes before the deletion, while the dialog is still in its busy state. The
        // leading :: below picks the free function that takes a folder; without it the name would
        // find this member.
        LookAtBusyState();
        cleaned.push_back("flash");
        ::ClearFlashCache(m_appData);
    }
    void ClearBrowserCache() override
    {
        LookAtBusyState();
        cleaned.push_back("browser");
        // Unlike the flash clean-up, this one is not redirected to the planted folder. The tests
        // recognise its effect by the URL cache entry that SetUp planted.
        CCacheCleanerDlg::ClearBrowserCache();
    }

private:
    void LookAtBusyState()
    {
        BusyLook look;
        const HWND busy = GetDlgItem(IDC_STATIC_BUSY);
        // IsWindowVisible also needs the parent windows to be visible, so this is true only while
        // the dialog itself is on screen.
        look.busyVisible = ::IsWindowVisible(busy) != FALSE;
        for (int id :
             {IDC_CHECK_BROWSER, IDC_CHECK_FLASH, IDC_EDIT_CONFIRM, IDC_BUTTON_CLEAN, IDC_STATIC_PROMPT})
            look.othersVisible.push_back(::IsWindowVisible(GetDlgItem(id)) != FALSE);
        look.busyText = TextOf(busy);
        const auto font = reinterpret_cast<HFONT>(::SendMessageW(busy, WM_GETFONT, 0, 0));
        // WM_GETFONT gives null for a control that uses the system font. The LOGFONTW then stays
        // all zero, and the test that expects a height of -18 fails.
        if (font)
            ::GetObjectW(font, sizeof(look.font), &look.font);
        busyLooks.push_back(look);
    }

    std::wstring m_appData;
};

// Runs the dialog modally on this thread while `script` drives it from
// another; the script gets the dialog's window. Unless the script ended the
// dialog itself, it is closed afterwards. Returns what DoModal returned.
INT_PTR RunDriven(TestCacheCleanerDlg& dlg, const std::function<void(HWND)>& script)
{
    // The driver has to start before DoModal, which blocks this thread until the dialog ends. It
    // polls for the window for at least 1000 x 10 ms, about 10 seconds, then reports a failure.
    std::thread driver([&] {
        for (int i = 0; i < 1000 && !dlg.window; ++i)
            ::Sleep(10);
        const HWND hwnd = dlg.window;
        if (!hwnd) {
            ADD_FAILURE() << "the dialog did not open";
            return;
        }
        script(hwnd);
        // A failed ASSERT_ inside a script only returns from the script, so control still gets
        // here and the dialog is closed. The message is posted, so the driver does not wait for
        // the closing.
        if (::IsWindow(hwnd))
            ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    });
    const INT_PTR result = dlg.DoModal();
    // The driver holds references to the dialog object and the script, so it must finish before
    // either goes away.
    driver.join();
    return result;
}

// Waits (bounded) until the confirmation timer has ticked after the call.
bool WaitForConfirmTick(TestCacheCleanerDlg& dlg)
{
    // Call this after Type. Type returns only once the edit box has the new text, so a tick
    // counted beyond this value has worked with that text. The wait gives up after about 5
    // seconds.
    const int seen = dlg.confirmTicks;
    for (int i = 0; i < 500; ++i) {
        if (dlg.confirmTicks > seen)
            return true;
        ::Sleep(10);
    }
    return false;
}

bool CleanButtonEnabled(HWND dlg)
{
    return ::IsWindowEnabled(::GetDlgItem(dlg, IDC_BUTTON_CLEAN)) != FALSE;
}

void Type(HWND dlg, const std::wstring& text)
{
    ::SetWindowTextW(::GetDlgItem(dlg, IDC_EDIT_CONFIRM), text.c_str());
}

bool Checked(HWND dlg, int id)
{
    return ::SendMessageW(::GetDlgItem(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// BM_SETCHECK changes the mark without sending the dialog a click notification, unlike a user's
// click on the box.
void SetChecked(HWND dlg, int id, bool checked)
{
    ::SendMessageW(::GetDlgItem(dlg, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

const int kOtherControls[] = {IDC_CHECK_BROWSER, IDC_CHECK_FLASH, IDC_EDIT_CONFIRM, IDC_BUTTON_CLEAN,
                              IDC_STATIC_PROMPT};

// After a click: the notice is gone, everything else is back, the edit box
// is empty and the start button waits for the word again.
void ExpectRestored(HWND dlg, const TestCacheCleanerDlg& object)
{
    // Callers get here after the sent kClickAndLook has returned, so the click is fully handled
    // and enabledRightAfterClick has its final value.
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg, IDC_STATIC_BUSY)));
    for (int id : kOtherControls)
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dlg, id))) << "control " << id;
    EXPECT_EQ(TextOf(::GetDlgItem(dlg, IDC_EDIT_CONFIRM)), L"");
    EXPECT_FALSE(object.enabledRightAfterClick) << "a queued second click must find the button disabled";
}

const wchar_t* const kDialogCacheUrl = L"http://127.0.0.1:47851/cleaner/dialog.html";

class CacheCleanerDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlantedTree::Plant(m_appData.Path());
        ASSERT_TRUE(PlantCacheEntry(kDialogCacheUrl, NORMAL_CACHE_ENTRY));
    }
    // Runs for every test, including those whose clean-up has already removed the entry; the
    // result is ignored for that reason.
    void TearDown() override { ::DeleteUrlCacheEntryW(kDialogCacheUrl); }

    void ExpectTargetsGone() const
    {
        EXPECT_FALSE(Exists(m_appData / PlantedTree::kSharedObjects));
        EXPECT_FALSE(Exists(m_appData / PlantedTree::kGameFolder));
        ExpectNeighboursKept();
    }
    // Checks the files one by one, not just the two target folders, so a partial deletion is
    // noticed too. It also expects the URL cache entry to remain.
    void ExpectNothingDeleted() const
    {
        for (const std::wstring& file : PlantedTree::TargetFiles())
            EXPECT_TRUE(Exists(m_appData / file)) << Narrow(file);
        ExpectNeighboursKept();
        EXPECT_TRUE(HasCacheEntry(kDialogCacheUrl));
    }
    void ExpectNeighboursKept() const
    {
        for (const std::wstring& file : PlantedTree::NeighbourFiles())
            EXPECT_TRUE(Exists(m_appData / file)) << Narrow(file);
    }

    ScratchFolder m_appData{L"appdata"};
};

TEST_F(CacheCleanerDialogTest, OpensWithTextsFromTheTableAndTheDefaultBoxes)
{
    TestCacheCleanerDlg dlg(m_appData.Path());
    RunDriven(dlg, [&](HWND hwnd) {
        EXPECT_EQ(TextOf(hwnd), theLanguage.GetText(TextId::CacheCleaningTool));
        const std::pair<int, TextId> captions[] = {{IDC_CHECK_BROWSER, TextId::ClearBrowserCache},
                                                   {IDC_BUTTON_CLEAN, TextId::BeginCleanUp},
                                                   {IDC_CHECK_FLASH, TextId::ClearFlashCache},
                                                   {IDC_STATIC_PROMPT, TextId::CleanPrompt}};
        for (const auto& [id, text] : captions)
            EXPECT_EQ(TextOf(::GetDlgItem(hwnd, id)), theLanguage.GetText(text)) << "control " << id;
        EXPECT_FALSE(Checked(hwnd, IDC_CHECK_BROWSER));
        EXPECT_TRUE(Checked(hwnd, IDC_CHECK_FLASH));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hwnd, IDC_STATIC_BUSY)));
        EXPECT_FALSE(CleanButtonEnabled(hwnd));
        EXPECT_EQ(TextOf(::GetDlgItem(hwnd, IDC_EDIT_CONFIRM)), L"");
    });
    EXPECT_TRUE(dlg.cleaned.empty());
    ExpectNothingDeleted();
}

TEST_F(CacheCleanerDialogTest, EveryCaptionFitsItsControlWithinTheWindow)
{
    using namespace caption_fit;
    TestCacheCleanerDlg dlg(m_appData.Path());
    RunDriven(dlg, [&](HWND hwnd) {
        const HWND browser = ::GetDlgItem(hwnd, IDC_CHECK_BROWSER);
        const HWND flash = ::GetDlgItem(hwnd, IDC_CHECK_FLASH);
        const HWND edit = ::GetDlgItem(hwnd, IDC_EDIT_CONFIRM);
        const HWND button = ::GetDlgItem(hwnd, IDC_BUTTON_CLEAN);
        EXPECT_TRUE(ShowsItsCaption(browser, Kind::CheckBox));
        EXPECT_TRUE(ShowsItsCaption(flash, Kind::CheckBox));
        EXPECT_TRUE(ShowsItsCaption(button, Kind::PushButton));
        EXPECT_TRUE(Apart(browser, flash));
        EXPECT_TRUE(Apart(edit, button));
        for (HWND control : {browser, flash, edit, button})
            EXPECT_TRUE(InsideItsWindow(control));
    });
}

// The start button follows the edit box at each tick of timer 1; Enter ends
// the dialog as OK without a clean-up, even with the word typed.
TEST_F(CacheCleanerDialogTest, OnlyTheWholeWordEnablesAndEnterEndsWithoutCleaning)
{
    struct Word {
        const wchar_t* text;
        bool enables;
    };
    // The expected state flips at every step, starting from a disabled button, so a tick that
    // changed nothing would fail each time. Case does not matter, but "ye" and "yes " with its
    // trailing space are refused. The last word leaves the button enabled for the Enter check.
    const Word words[] = {{L"YES", true}, {L"ye", false}, {L"Yes", true}, {L"yes ", false}, {L"yes", true}};
    TestCacheCleanerDlg dlg(m_appData.Path());
    const INT_PTR result = RunDriven(dlg, [&](HWND hwnd) {
        for (const Word& word : words) {
            Type(hwnd, word.text);
            ASSERT_TRUE(WaitForConfirmTick(dlg)) << "timer 1 ticks";
            EXPECT_EQ(CleanButtonEnabled(hwnd), word.enables) << Narrow(word.text);
        }
        ASSERT_TRUE(CleanButtonEnabled(hwnd));
        // Focus goes to the edit box first, because Enter on a focused push button would press
        // that button. The keys are posted, not sent, since the dialog's message loop turns only
        // queued keystrokes into dialog commands.
        const HWND edit = ::GetDlgItem(hwnd, IDC_EDIT_CONFIRM);
        ::SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
        ::PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
        ::PostMessageW(edit, WM_KEYUP, VK_RETURN, 0xC0000001);
        // Waits up to about 5 seconds for Enter to end the dialog. Returning sooner would let
        // RunDriven post WM_CLOSE, which could compete with the result under test.
        for (int i = 0; i < 500 && ::IsWindow(hwnd); ++i)
            ::Sleep(10);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dlg.cleaned.empty());
    ExpectNothingDeleted();
}

TEST_F(CacheCleanerDialogTest, DefaultBoxesCleanTheFlashCacheAndGameFolderOnly)
{
    TestCacheCleanerDlg dlg(m_appData.Path());
    RunDriven(dlg, [&](HWND hwnd) {
        Type(hwnd, L"yes");
        ASSERT_TRUE(WaitForConfirmTick(dlg));
        ASSERT_TRUE(CleanButtonEnabled(hwnd));
        ::SendMessageW(hwnd, TestCacheCleanerDlg::kClickAndLook, 0, 0);
        ExpectRestored(hwnd, dlg);
        // One more tick must pass here: the button was disabled right after the click, and this
        // shows that the timer does not enable it again while the box is empty.
        ASSERT_TRUE(WaitForConfirmTick(dlg));
        EXPECT_FALSE(CleanButtonEnabled(hwnd));
    });
    EXPECT_EQ(dlg.cleaned, std::vector<std::string>{"flash"});
    ExpectTargetsGone();
    EXPECT_TRUE(HasCacheEntry(kDialogCacheUrl)) << "the browser cache stays";

    // While it cleans, only the notice shows, in its own font.
    ASSERT_EQ(dlg.busyLooks.size(), 1u);
    const TestCacheCleanerDlg::BusyLook& look = dlg.busyLooks[0];
    EXPECT_TRUE(look.busyVisible);
    EXPECT_EQ(look.othersVisible, std::vector<bool>(5, false));
    EXPECT_EQ(look.busyText, theLanguage.GetText(TextId::CleaningNotice));
    // GetObjectW returns the values the font was created with, not those of the face finally
    // chosen, so these checks do not depend on installed fonts. A negative height means character
    // height, here 18 units, instead of cell height.
    EXPECT_EQ(look.font.lfHeight, -18);
    EXPECT_EQ(look.font.lfWidth, 0);
    EXPECT_EQ(look.font.lfWeight, FW_NORMAL);
    EXPECT_FALSE(look.font.lfItalic || look.font.lfUnderline || look.font.lfStrikeOut);
    EXPECT_EQ(look.font.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(std::wstring(look.font.lfFaceName), L"\u9ED1\u4F53");
}

TEST_F(CacheCleanerDialogTest, BothBoxesCleanTheFlashCacheFirst)
{
    TestCacheCleanerDlg dlg(m_appData.Path());
    RunDriven(dlg, [&](HWND hwnd) {
        SetChecked(hwnd, IDC_CHECK_BROWSER, true);
        Type(hwnd, L"Yes");
        ASSERT_TRUE(WaitForConfirmTick(dlg));
        ::SendMessageW(hwnd, TestCacheCleanerDlg::kClickAndLook, 0, 0);
        ExpectRestored(hwnd, dlg);
    });
    // The vector keeps call order, so this fails if the browser cache is cleaned first, even
    // though both end up cleaned.
    EXPECT_EQ(dlg.cleaned, (std::vector<std::string>{"flash", "browser"}));
    ExpectTargetsGone();
    EXPECT_FALSE(HasCacheEntry(kDialogCacheUrl));
}

TEST_F(CacheCleanerDialogTest, NoBoxCheckedDeletesNothing)
{
    TestCacheCleanerDlg dlg(m_appData.Path());
    RunDriven(dlg, [&](HWND hwnd) {
        // The flash box is checked by default, so it has to be cleared to leave no box checked.
        // The click still goes through, and the dialog must come back as after a real clean-up.
        SetChecked(hwnd, IDC_CHECK_FLASH, false);
        Type(hwnd, L"yes");
        ASSERT_TRUE(WaitForConfirmTick(dlg));
        ::SendMessageW(hwnd, TestCacheCleanerDlg::kClickAndLook, 0, 0);
        ExpectRestored(hwnd, dlg);
        EXPECT_FALSE(Checked(hwnd, IDC_CHECK_FLASH));
        EXPECT_FALSE(Checked(hwnd, IDC_CHECK_BROWSER));
    });
    EXPECT_TRUE(dlg.cleaned.empty());
    ExpectNothingDeleted();
}

} // namespace
