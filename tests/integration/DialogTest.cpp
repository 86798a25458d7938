// Real dialogs under the framework's own modal loop: how a modal run ends,
// quit requests through nested loops, the owner, and pre-translation.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/Dialog.h"
#include "framework/WinApp.h"
#include "integration/FrameworkTestDialog.h"

namespace {

using Dlg = FrameworkTestDialog;

// One way of ending a modal run. The onInit callback sets the ending in motion from inside
// OnInitDialog, and expected is what DoModal has to return for it.
struct Ending {
    const char* name;
    std::function<void(Dlg&)> onInit;
    INT_PTR expected;
};

TEST(DialogTest, ModalRunReturnsTheResultItEndedWith)
{
    // The first case ends the run before its loop has dispatched anything. The others only post a
    // message, so their result has to come out of the running loop.
    const Ending endings[] = {
        {"EndDialog inside OnInitDialog", [](Dlg& d) { d.EndDialog(42); }, 42},
        {"EndDialog from a posted message", [](Dlg& d) { d.PostMessageW(Dlg::kEndMessage, 7); }, 7},
        {"OK button", [](Dlg& d) { ::PostMessageW(d.GetDlgItem(IDOK), BM_CLICK, 0, 0); }, IDOK},
        {"Cancel button", [](Dlg& d) { ::PostMessageW(d.GetDlgItem(IDCANCEL), BM_CLICK, 0, 0); }, IDCANCEL},
        {"WM_CLOSE", [](Dlg& d) { d.PostMessageW(WM_CLOSE); }, IDCANCEL},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        Dlg dlg;
        // Taken while the window lives, because m_hWnd is null again after DoModal and the
        // IsWindow check needs the old handle.
        HWND hwnd = nullptr;
        dlg.onInit = [&](Dlg& d) {
            hwnd = d.m_hWnd;
            ending.onInit(d);
        };
        EXPECT_EQ(dlg.DoModal(), ending.expected);
        EXPECT_TRUE(dlg.initialized);
        EXPECT_NE(hwnd, nullptr);
        EXPECT_FALSE(::IsWindow(hwnd)) << "the modal run destroys its window";
        EXPECT_EQ(dlg.m_hWnd, nullptr);
    }
}

TEST(DialogTest, HandlerResultsReachTheSenderAndTheDefaultCanBeAdjusted)
{
    constexpr UINT kAnswer = WM_APP + 20;
    // Answers three messages by three routes: the default's result adjusted, a value a dialog
    // procedure returns directly, and a value that has to travel through DWLP_MSGRESULT.
    struct ResultDlg : Dlg {
        HBRUSH brush = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
        // No text has a length of -1, so this value surviving would show that the handler never
        // ran.
        LRESULT defaultLength = -1;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            switch (message) {
            case WM_GETTEXTLENGTH:
                // The default runs at once and its result can be adjusted.
                defaultLength = Dlg::WindowProc(message, wParam, lParam);
                return defaultLength + 100;
            case WM_CTLCOLORDLG: // returned directly by a dialog procedure
                return reinterpret_cast<LRESULT>(brush);
            case kAnswer: // returned through DWLP_MSGRESULT
                return 77;
            default:
                return Dlg::WindowProc(message, wParam, lParam);
            }
        }
    } dlg;
    std::vector<std::pair<UINT, LRESULT>> answers;
    dlg.onInit = [&](Dlg& d) {
        // SendMessageW returns only after the handler has answered, so all three results are
        // stored before EndDialog is called.
        for (UINT message : {UINT{WM_GETTEXTLENGTH}, UINT{WM_CTLCOLORDLG}, kAnswer})
            answers.emplace_back(message, d.SendMessageW(message));
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The title has 14 characters, so the default has to answer 14 and the sender has to receive
    // 114.
    const LRESULT titleLength = static_cast<LRESULT>(std::wstring(L"Framework test").size());
    EXPECT_EQ(dlg.defaultLength, titleLength);
    const std::vector<std::pair<UINT, LRESULT>> expected = {
        {WM_GETTEXTLENGTH, titleLength + 100},
        {WM_CTLCOLORDLG, reinterpret_cast<LRESULT>(dlg.brush)},
        {kAnswer, 77},
    };
    EXPECT_EQ(answers, expected);
}

TEST(DialogTest, PostedQuitEndsNestedModalLoopsAndStaysQueued)
{
    // The quit code is recorded in the application object when there is one.
    std::optional<CWinApp> localApp;
    // Creates an application object only when the process has none. It then lives to the end of
    // the test, where its recorded quit code is read.
    if (!AfxGetApp())
        localApp.emplace();

    Dlg outer;
    Dlg inner(&outer);
    // Stays empty if the inner run never returns, which a plain number could not tell from a real
    // result.
    std::optional<INT_PTR> innerResult;
    bool outerEnabledAfterInner = false;
    // Posted rather than run here, so that the outer loop is already dispatching when the inner
    // dialog starts and the two loops are really nested.
    outer.onInit = [](Dlg& d) { d.PostMessageW(Dlg::kRunMessage); };
    outer.onPosted = [&](Dlg& d) {
        innerResult = inner.DoModal();
        outerEnabledAfterInner = ::IsWindowEnabled(d.m_hWnd) != FALSE;
    };
    // Quit 17 meets the inner loop first, which gives up with kModalAborted. The outer loop then
    // finds the quit posted again and ends the same way, and 17 is still there to be taken
    // afterwards.
    inner.onInit = [](Dlg&) { ::PostQuitMessage(17); };

    EXPECT_EQ(outer.DoModal(), CDialog::kModalAborted);
    ASSERT_TRUE(innerResult.has_value());
    EXPECT_EQ(*innerResult, CDialog::kModalAborted);
    EXPECT_TRUE(outerEnabledAfterInner);
    EXPECT_EQ(TakeQuitRequest(), 17) << "the quit is posted again for the loops outside";
    if (localApp) {
        EXPECT_EQ(localApp->ExitInstance(), 17);
    }
}

TEST(DialogTest, QuitPostedBeforeTheRunEndsItAtOnce)
{
    Dlg dlg;
    ::PostQuitMessage(3);
    // The quit is already waiting when the run starts. The window is still created and
    // OnInitDialog still runs, but the loop ends before it gets to showing the dialog.
    EXPECT_EQ(dlg.DoModal(), CDialog::kModalAborted);
    EXPECT_TRUE(dlg.initialized);
    EXPECT_FALSE(dlg.shown) << "a dialog ended by a waiting quit is never shown";
    EXPECT_EQ(TakeQuitRequest(), 3);
}

TEST(DialogTest, TemplateWithoutVisibleStyleIsShownWhenTheQueueIsIdle)
{
    // Windows hands out WM_TIMER only when no other message is waiting, so the handler looks at
    // the visibility after the queue has run empty.
    struct TimerDlg : Dlg {
        bool visibleAtTimer = false;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_TIMER && wParam == 1) {
                // A timer set with SetTimer repeats, so it is stopped before the run is ended.
                KillTimer(1);
                visibleAtTimer = IsWindowVisible() != FALSE;
                EndDialog(1);
                return 0;
            }
            return Dlg::WindowProc(message, wParam, lParam);
        }
    } dlg;
    dlg.onInit = [](Dlg& d) { d.SetTimer(1, 50); };
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_TRUE(dlg.visibleAtTimer);
}

// The state in ownerEnabledBefore is also the one expected after the run: an owner that was
// already disabled must not come back enabled.
struct OwnerCase {
    const char* name;
    bool ownerEnabledBefore;
    bool ownerIsParent; // else the application's main window
};

TEST(DialogTest, OwnerIsDisabledDuringTheRunAndRestoredAfter)
{
    CWinApp* app = AfxGetApp();
    std::optional<CWinApp> localApp;
    if (!app)
        app = &localApp.emplace();

    const OwnerCase cases[] = {
        {"enabled parent", true, true},
        {"parent already disabled", false, true},
        {"main window as owner", true, false},
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dlg owner;
        ASSERT_TRUE(owner.Create());
        ::EnableWindow(owner.m_hWnd, c.ownerEnabledBefore);
        // Put back right after DoModal, because owner is a local of this loop pass and the
        // application must not keep a pointer to it.
        CWnd* const previousMain = app->m_pMainWnd;
        if (!c.ownerIsParent)
            app->m_pMainWnd = &owner;

        // Without a parent the dialog has to fall back on the application's main window as its
        // owner.
        Dlg dlg(c.ownerIsParent ? &owner : nullptr);
        HWND ownerDuring = nullptr;
        // Starts as true, so the check for a disabled owner also fails if the posted handler never
        // runs.
        bool enabledDuring = true;
        dlg.onInit = [](Dlg& d) { d.PostMessageW(Dlg::kRunMessage); };
        // Owner and enabled state are sampled inside the run: afterwards the dialog's window is
        // gone and the owner has its former state back.
        dlg.onPosted = [&](Dlg& d) {
            ownerDuring = ::GetWindow(d.m_hWnd, GW_OWNER);
            enabledDuring = ::IsWindowEnabled(owner.m_hWnd) != FALSE;
            d.EndDialog(IDOK);
        };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        app->m_pMainWnd = previousMain;

        EXPECT_EQ(ownerDuring, owner.m_hWnd);
        EXPECT_FALSE(enabledDuring);
        EXPECT_EQ(::IsWindowEnabled(owner.m_hWnd) != FALSE, c.ownerEnabledBefore);
    }
}

// Records which objects saw a message in pre-translation, in order.
class PreTranslateRecorder : public CWnd {
public:
    // The list is borrowed, not owned, and must outlive the recorder.
    explicit PreTranslateRecorder(std::vector<std::string>* seen) : m_seen(seen) {}
    // Returning FALSE lets the message go on to the dialog's pre-translation. Other messages are
    // not recorded, so the order of the key press stays readable.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN)
            m_seen->push_back("button");
        return FALSE;
    }

private:
    std::vector<std::string>* m_seen;
};

TEST(DialogTest, PreTranslateSeesPostedKeysFromTargetUpAndCanSwallowThem)
{
    // When Escape is swallowed, the run lives on to the posted kEndMessage and returns 5. When it
    // is passed on, Cancel comes first and the result is IDCANCEL.
    for (const bool swallow : {true, false}) {
        SCOPED_TRACE(swallow ? "swallowed" : "passed on");
        std::vector<std::string> seen;
        PreTranslateRecorder button(&seen);
        Dlg dlg;
        dlg.preTranslate = [&](MSG* msg) -> BOOL {
            if (msg->message != WM_KEYDOWN)
                return FALSE;
            // Recorded before the decision, so the expected order is the same whether the key is
            // swallowed or not.
            seen.push_back("dialog");
            return swallow && msg->wParam == VK_ESCAPE;
        };
        dlg.onInit = [&](Dlg& d) {
            // Ties the OK button's window to the recorder object, which makes it the first to see
            // keys posted to that button.
            ASSERT_TRUE(button.SubclassDlgItem(IDOK, &d));
            // Escape at a child: the dialog's default pre-translation turns
            // it into the Cancel command.
            ::PostMessageW(d.GetDlgItem(IDOK), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
            // Queued behind the Escape key, so it decides the result only if the key did not end
            // the run.
            d.PostMessageW(Dlg::kEndMessage, 5);
        };
        EXPECT_EQ(dlg.DoModal(), swallow ? 5 : IDCANCEL);
        EXPECT_EQ(seen, (std::vector<std::string>{"button", "dialog"}));
    }
}

TEST(DialogTest, EndDialogWorksFromANestedModalLoop)
{
    Dlg outer;
    Dlg inner(&outer);
    std::optional<INT_PTR> innerResult;
    outer.onInit = [](Dlg& d) { d.PostMessageW(Dlg::kRunMessage); };
    outer.onPosted = [&](Dlg&) { innerResult = inner.DoModal(); };
    inner.onInit = [](Dlg& d) { d.PostMessageW(Dlg::kRunMessage); };
    inner.onPosted = [&](Dlg& d) {
        outer.EndDialog(9); // takes effect when the outer loop runs again
        d.EndDialog(1);
    };
    // Each run keeps its own result: the inner one returns 1 first, then the outer one returns the
    // 9 it was given meanwhile.
    EXPECT_EQ(outer.DoModal(), 9);
    ASSERT_TRUE(innerResult.has_value());
    EXPECT_EQ(*innerResult, 1);
}

TEST(DialogTest, EndDialogFromAMessageSentByAnotherThreadWakesTheLoop)
{
    // No edit box: its caret's blink timer would wake the loop anyway.
    Dlg dlg(DialogTemplateBuilder(L"Framework test", 100, 40).Button(IDOK, L"OK", 5, 5).Build(), nullptr);
    // Declared outside the callback because the thread must outlive it and be joined after the
    // run. Destroying a joinable std::thread would terminate the process.
    std::thread sender;
    dlg.onInit = [&](Dlg& d) {
        // The thread gets a copy of the handle and never touches the dialog object, whose members
        // belong to this thread.
        const HWND hwnd = d.m_hWnd;
        // Sent once the shown dialog has settled, so that it is handled
        // while the loop waits inside GetMessage, which does not return for
        // a sent message; only the guard timer would wake it otherwise.
        sender = std::thread([hwnd] {
            while (!::IsWindowVisible(hwnd))
                ::Sleep(10);
            ::Sleep(500);
            ::SendMessageW(hwnd, Dlg::kEndMessage, 21, 0);
        });
    };
    EXPECT_EQ(dlg.DoModal(), 21);
    // Joined only after the run: the sender blocks in SendMessageW until this thread handles the
    // message, so waiting for it earlier would lock both up.
    sender.join();
}

} // namespace
