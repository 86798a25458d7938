// No exception thrown by a handler unwinds into the system or a control: the
// framework's boundaries (window and dialog procedures, pre-translation in
// the modal loop, event sinks, posted tasks, worker threads) catch
// everything, report it the default way and give the caller the default
// result. Each case asserts the report and the result; the process merely
// surviving would prove nothing on x86_64, whose unwinding can cross the
// system's frames where the shipped 32-bit build's cannot.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/DispatchException.h"
#include "framework/ErrorReport.h"
#include "framework/File.h"
#include "framework/UITaskChannel.h"
#include "framework/WorkerThread.h"
#include "framework/Wnd.h"
#include "controls/MovieRequest.h"
#include "integration/ControlTestDialog.h"
#include "integration/FrameworkTestDialog.h"
#include "integration/MessagePump.h"
#include "integration/StandinClasses.h"

namespace {

// The throwers are plain functions, so one pointer type fits the window and dialog members, the
// task channel and the worker thread alike.
[[noreturn]] void ThrowStandard()
{
    throw std::runtime_error("barrier: runtime error");
}
// The path holds a character outside ASCII, so the report also shows whether wide text comes
// through intact. ERROR_ACCESS_DENIED is the 5 in the expected text.
[[noreturn]] void ThrowFileError()
{
    throw CFileException(CFileException::readFailed, ERROR_ACCESS_DENIED, L"C:\\barrier\\d\u00E4ta.bin");
}
// An int has no base class and no message, so only a catch-all handler can stop it and the report
// has to use a fixed text.
[[noreturn]] void ThrowInt()
{
    throw 42;
}
// DISP_E_EXCEPTION is the 0x80020009 in the expected text.
[[noreturn]] void ThrowDispatchError()
{
    throw CDispatchException(DISP_E_EXCEPTION, L"barrier: movie failed");
}

struct Thrown {
    const char* name;
    void (*raise)();
    std::wstring report; // the text the default handling reports
};

const Thrown kThrown[] = {
    {"std::exception", &ThrowStandard, L"barrier: runtime error"},
    {"file error", &ThrowFileError, L"cannot read C:\\barrier\\d\u00E4ta.bin (error 5)"},
    {"not a std::exception (int)", &ThrowInt, L"exception of an unknown type"},
    {"dispatch error", &ThrowDispatchError, L"dispatch call failed (0x80020009): barrier: movie failed"},
};

// The reports made since it was made.
class ReportWatch {
public:
    // The log counts for the whole process, so the state at construction is kept and subtracted
    // later.
    ReportWatch() : m_start(AfxGetErrorReportLog()) {}
    unsigned long Reported() const { return AfxGetErrorReportLog().reported - m_start.reported; }
    // Not relative to the start: with no new report this is still the text of an older one, so it
    // means something only together with Reported.
    std::wstring LastText() const { return AfxGetErrorReportLog().lastText; }

private:
    CErrorReportLog m_start;
};

constexpr UINT kAnswer = WM_APP + 40;
constexpr wchar_t kWindowClass[] = L"TarnwickBarrierTestWindow";

// Throws on one message; answers kAnswer with 1234.
class ThrowingWnd : public CWnd {
public:
    // Null until the window exists, so that no message sent during creation can throw.
    void (*raise)() = nullptr;
    UINT throwOn = 0;
    bool postNcDestroyCalled = false;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (raise && message == throwOn)
            raise();
        if (message == kAnswer)
            return 1234;
        return CWnd::WindowProc(message, wParam, lParam);
    }

protected:
    // Set in the last step of a window's life, which shows that the teardown ran to its end even
    // when the WM_DESTROY handler threw.
    void PostNcDestroy() override { postNcDestroyCalled = true; }
};

// Ties OLE to a scope. Declared first in a test, it is destroyed last, after the dialog that hosts
// the controls.
struct OleSession {
    OleSession() { ::OleInitialize(nullptr); }
    ~OleSession() { ::OleUninitialize(); }
};

TEST(ExceptionBarrier, DefaultHandlingReportsEachDistinctTextOnce)
{
    // Texts new to this process, however often the test runs.
    static int run = 0;
    // A text is written only once per process, so a repeated run with the same words would find
    // them already written and count too few. The number makes them new each time.
    const std::wstring same = L"barrier: the same text " + std::to_wstring(++run);
    const std::wstring another = L"barrier: another text " + std::to_wstring(run);
    const CErrorReportLog before = AfxGetErrorReportLog();
    AfxReportError(same);
    AfxReportError(same);
    AfxReportError(another);
    const CErrorReportLog after = AfxGetErrorReportLog();
    // Three calls are three reports, but the second repeats the first text, so only two are
    // written.
    EXPECT_EQ(after.reported - before.reported, 3u);
    EXPECT_EQ(after.written - before.written, 2u) << "a text already written is not written again";
    EXPECT_EQ(after.lastText, another);

    // Every kind has a text of its own; the file error is a std::exception.
    for (const Thrown& thrown : kThrown) {
        SCOPED_TRACE(thrown.name);
        // An exception_ptr can hold any thrown type, the int included, so all four kinds go
        // through the same describing function.
        std::exception_ptr error;
        try {
            thrown.raise();
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(AfxDescribeException(error), thrown.report);
    }
    bool caughtAsStandard = false;
    try {
        ThrowFileError();
    } catch (const std::exception& e) {
        // Position 0 means that the narrow text begins with these words. The path is left out, as
        // it holds a character outside ASCII.
        caughtAsStandard = std::string(e.what()).find("cannot read") == 0;
    } catch (...) {
    }
    EXPECT_TRUE(caughtAsStandard);
}

TEST(ExceptionBarrier, WindowHandlerThatThrowsGetsTheDefaultProcessing)
{
    ASSERT_TRUE(CWnd::RegisterWindowClass(kWindowClass));
    const RECT rect = {0, 0, 200, 100};
    for (const Thrown& thrown : kThrown) {
        // Our own class (DefWindowProc is the default) and a subclassed
        // control (its own procedure is the default).
        for (const wchar_t* className : {kWindowClass, L"STATIC"}) {
            SCOPED_TRACE(std::string(thrown.name) +
                         (className == kWindowClass ? " / own class" : " / subclassed"));
            ThrowingWnd wnd;
            ASSERT_TRUE(wnd.CreateEx(0, className, L"Barrier", WS_POPUP, rect, nullptr));
            const HWND hwnd = wnd.m_hWnd;
            // Armed only after CreateEx, and still harmless until throwOn names a message that
            // arrives.
            wnd.raise = thrown.raise;

            ReportWatch watch;
            wnd.throwOn = WM_GETTEXTLENGTH;
            // "Barrier" has 7 letters. The handler threw before it could answer, so the number can
            // only come from the default processing.
            EXPECT_EQ(::SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0), 7) << "the default's answer";
            EXPECT_EQ(watch.Reported(), 1u);
            EXPECT_EQ(watch.LastText(), thrown.report);

            // Still bound: later messages reach the object as before.
            wnd.throwOn = 0;
            // The exception must not break the link between handle and object, or the following
            // messages would bypass the handler.
            EXPECT_EQ(CWnd::FromHandle(hwnd), &wnd);
            EXPECT_EQ(::SendMessageW(hwnd, kAnswer, 0, 0), 1234);
            EXPECT_EQ(wnd.GetWindowTextW(), L"Barrier");

            // A throwing WM_DESTROY handler still lets the object go.
            wnd.throwOn = WM_DESTROY;
            EXPECT_TRUE(wnd.DestroyWindow());
            // The same watch has been running since before the first throw, so WM_DESTROY adds one
            // to the one already counted.
            EXPECT_EQ(watch.Reported(), 2u);
            EXPECT_FALSE(::IsWindow(hwnd));
            EXPECT_EQ(wnd.m_hWnd, nullptr);
            EXPECT_TRUE(wnd.postNcDestroyCalled);
        }
    }
}

// Throws from OnInitDialog, from pre-translation, from a message handler,
// from the first OK and from WM_DESTROY.
class ThrowingDialog : public FrameworkTestDialog {
public:
    explicit ThrowingDialog(void (*raise)()) : m_raise(raise) {}

    bool throwOnTextLength = false;
    bool throwOnDestroy = false;
    int okClicks = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Each message has a switch of its own, so the test can arm one throw at a time and tell
        // the reports apart.
        if ((message == WM_GETTEXTLENGTH && throwOnTextLength) || (message == WM_DESTROY && throwOnDestroy))
            m_raise();
        return FrameworkTestDialog::WindowProc(message, wParam, lParam);
    }

    void OnOK() override
    {
        // Counted before the throw, so the failed first click is included. The second one goes on
        // to the base class and ends the run.
        if (++okClicks == 1)
            m_raise();
        FrameworkTestDialog::OnOK();
    }

private:
    void (*m_raise)();
};

TEST(ExceptionBarrier, DialogHandlersThatThrowLeaveTheModalRunWorking)
{
    for (const Thrown& thrown : kThrown) {
        SCOPED_TRACE(thrown.name);
        ReportWatch watch;
        ThrowingDialog dlg(thrown.raise);
        HWND hwnd = nullptr;
        bool preTranslateThrew = false;
        // Both counts are taken in the middle of the run, so a missing report can be placed: two
        // before the posted handler, a third from the text length, then the first OK and
        // WM_DESTROY to make five.
        unsigned long reportsBeforePosted = 0;
        LRESULT textLength = -1;
        unsigned long reportsAfterTextLength = 0;

        dlg.onInit = [&](FrameworkTestDialog& d) {
            hwnd = d.m_hWnd;
            // Posted before the throw, because nothing after it in this callback would run.
            d.PostMessageW(FrameworkTestDialog::kRunMessage);
            thrown.raise();
        };
        dlg.preTranslate = [&](MSG* msg) -> BOOL {
            if (msg->message == FrameworkTestDialog::kRunMessage && !preTranslateThrew) {
                // Set before the throw, so that pre-translation fails just once per run.
                preTranslateThrew = true;
                thrown.raise();
            }
            return FALSE;
        };
        // Runs only when the loop dispatched the message whose
        // pre-translation threw.
        dlg.onPosted = [&](FrameworkTestDialog& d) {
            reportsBeforePosted = watch.Reported();
            dlg.throwOnTextLength = true;
            textLength = d.SendMessageW(WM_GETTEXTLENGTH);
            // Switched off at once, so that a later request for the text length cannot add a
            // report and upset the count.
            dlg.throwOnTextLength = false;
            reportsAfterTextLength = watch.Reported();
            dlg.throwOnDestroy = true;
            // The first OK throws, the second ends the run.
            ::PostMessageW(d.GetDlgItem(IDOK), BM_CLICK, 0, 0);
            ::PostMessageW(d.GetDlgItem(IDOK), BM_CLICK, 0, 0);
        };

        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(dlg.initialized);
        EXPECT_EQ(reportsBeforePosted, 2u) << "OnInitDialog and PreTranslateMessage";
        // The handler threw, so the 14 characters of the title have to be counted by the dialog
        // manager's default.
        EXPECT_EQ(textLength, static_cast<LRESULT>(wcslen(L"Framework test")))
            << "the dialog manager's default";
        EXPECT_EQ(reportsAfterTextLength, 3u);
        EXPECT_EQ(dlg.okClicks, 2);
        EXPECT_EQ(watch.Reported(), 5u) << "the first OK and WM_DESTROY too";
        EXPECT_EQ(watch.LastText(), thrown.report);
        EXPECT_FALSE(::IsWindow(hwnd));
        EXPECT_EQ(dlg.m_hWnd, nullptr);
    }
}

TEST(ExceptionBarrier, EventHandlerThatThrowsAnswersTheControlWithAnError)
{
    OleSession ole;
    StandinClasses standins;
    ASSERT_TRUE(standins.Ready()) << "standins\\tarnwick_standins.dll next to the test program";
    ControlTestDialog dlg;
    ASSERT_TRUE(dlg.Create());
    IUnknown* flash = dlg.m_flash.GetControlUnknown();
    ASSERT_NE(flash, nullptr);

    auto fire = [&]() {
        Json command = StandinClasses::Cmd("flashcall");
        command.Set("request", testing_support::Narrow(BuildMovieRequest(L"IsDesktop")));
        const Json result = standins.Result(flash, command);
        const Json* sinks = result.Find("sinks");
        return sinks && sinks->Size() == 1 ? sinks->Items()[0].AsString() : "no sink: " + result.Dump();
    };

    for (const Thrown& thrown : kThrown) {
        SCOPED_TRACE(thrown.name);
        ReportWatch watch;
        // Replaced on every pass while the dialog and its event connection stay the same, so a
        // connection lost to one exception would fail the next case.
        dlg.onFlashCall = [&](const std::wstring&) { thrown.raise(); };
        EXPECT_EQ(fire(), "0x80020009") << "DISP_E_EXCEPTION to the control";
        EXPECT_EQ(watch.Reported(), 1u);
        EXPECT_EQ(watch.LastText(), thrown.report);
    }

    // The connection still works.
    dlg.onFlashCall = nullptr;
    // Drops what the throwing calls may have recorded, so the count of one below refers to the
    // last call alone.
    dlg.events.clear();
    EXPECT_EQ(fire(), "0x00000000");
    EXPECT_EQ(dlg.CountEvents(L"FlashCall("), 1u);
    dlg.DestroyWindow();
}

TEST(ExceptionBarrier, PostedTasksAndWorkerThreadsReportWhatTheyThrow)
{
    CUITaskChannel channel;
    ASSERT_TRUE(channel.Create());
    ReportWatch watch;
    int after = 0;
    // Each throwing task is followed by a counting one, so a queue that stopped at an exception
    // would leave the counter short.
    for (const Thrown& thrown : kThrown) {
        ASSERT_TRUE(channel.Post(thrown.raise));
        ASSERT_TRUE(channel.Post([&after] { ++after; }));
    }
    // The tasks run on this thread while it pumps messages, so the plain counter needs no lock and
    // can be read as soon as the queue is empty.
    ASSERT_TRUE(testing_support::PumpUntil([&] { return channel.QueuedCount() == 0; }));
    EXPECT_EQ(after, static_cast<int>(std::size(kThrown))) << "the task after a throwing one still runs";
    EXPECT_EQ(watch.Reported(), std::size(kThrown));

    for (const Thrown& thrown : kThrown) {
        SCOPED_TRACE(thrown.name);
        // A new watch for each worker, since the outer one already holds the four reports of the
        // posted tasks.
        ReportWatch threadWatch;
        CWorkerThread worker;
        ASSERT_TRUE(worker.Start(thrown.raise));
        // The report is made on the worker's thread, so the log may be read only once that thread
        // has finished.
        worker.Join();
        EXPECT_EQ(threadWatch.Reported(), 1u);
        EXPECT_EQ(threadWatch.LastText(), thrown.report);
    }
}

} // namespace
