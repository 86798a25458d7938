/*
 * Pairs a message-only window on the starting thread with a detached worker that keeps sending it
 * a question and measures how long no proper reply has come. Start fills a Watch and shares it
 * with the worker through a shared_ptr, so either side may let go first. Stop signals the event
 * inside it, destroys the window and drops the object's own reference. The worker leaves its loop
 * once the event is set or the window is gone.
 */
#include "framework/HangWatchdog.h"

#include <atomic>
#include <string>

#include "base/Handle.h"
#include "base/MiniDump.h"
#include "base/SupportLog.h"
#include "framework/WorkerThread.h"

namespace {

constexpr wchar_t kClassName[] = L"TarnwickHangWatchdog";
constexpr UINT kAreYouThere = WM_APP + 1;
// What the window answers: a window of another program, or one gone and
// its handle reused, does not say this.
constexpr LRESULT kHere = 0x54574448;

} // namespace

// The state common to the object and the worker. Only the reports counter changes after the thread
// has started, which is why it alone is atomic.
struct CHangWatchdog::Watch {
    HWND window = nullptr;
    DWORD uiThreadId = 0;
    DWORD hangMs = kHangMs;
    CHandle stop;
    std::atomic<unsigned long> reports{0};
};

LRESULT CALLBACK CHangWatchdog::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kAreYouThere)
        return kHere;
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

CHangWatchdog::~CHangWatchdog()
{
    Stop();
}

bool CHangWatchdog::Start(DWORD hangMs)
{
    if (m_watch)
        return false;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &CHangWatchdog::WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    // The class stays registered after Stop, so a later Start finds it there and goes on.
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    auto watch = std::make_shared<Watch>();
    // Manual reset: once set it stays set, so the worker sees it even when Stop runs in the middle
    // of a question.
    watch->stop.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    watch->uiThreadId = ::GetCurrentThreadId();
    watch->hangMs = hangMs;
    if (!watch->stop)
        return false;
    watch->window =
        ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!watch->window)
        return false;
    CWorkerThread thread;
    const bool started = thread.Start([watch] {
        CMiniDumpWriter& writer = TheMiniDumpWriter();
        // Without a per-user data folder (or dbghelp) there is nowhere to
        // write, so nothing to watch for.
        if (!writer.Prepare())
            return;
        // Taken after Prepare, so the time spent loading does not count as silence.
        ULONGLONG lastAnswer = ::GetTickCount64();
        bool reported = false;
        DWORD waitMs = kAskEveryMs;
        while (::WaitForSingleObject(watch->stop.Get(), waitMs) == WAIT_TIMEOUT) {
            const ULONGLONG asked = ::GetTickCount64();
            DWORD_PTR answer = 0;
            const bool answered = ::SendMessageTimeoutW(watch->window, kAreYouThere, 0, 0, SMTO_NORMAL,
                                                        kAskEveryMs, &answer) != 0 &&
                                  answer == static_cast<DWORD_PTR>(kHere);
            // A reply after 300 ms leaves 1700 ms to wait; a question that used up the full 2000
            // ms leaves 0, and the next follows at once.
            const ULONGLONG now = ::GetTickCount64();
            // The next question 2 s after this one, however long it waited.
            waitMs = static_cast<DWORD>(now - asked >= kAskEveryMs ? 0 : kAskEveryMs - (now - asked));
            if (answered) {
                lastAnswer = now;
                reported = false;
                continue;
            }
            if (!::IsWindow(watch->window))
                return;
            if (reported || now - lastAnswer < watch->hangMs)
                continue;
            // Set before the write, so a dump that yields no name is not tried again during the
            // same hang.
            reported = true;
            const std::wstring seconds = std::to_wstring((now - lastAnswer) / 1000);
            const std::wstring name = writer.Write(DumpKind::Hang, nullptr, watch->uiThreadId,
                                                   L"hang: thread " + std::to_wstring(watch->uiThreadId) +
                                                       L" did not answer for " + seconds + L" s");
            if (!name.empty()) {
                ++watch->reports;
                SupportLog(L"hang report: " + name + L", the window thread did not answer for " + seconds +
                           L" s");
            }
        }
    });
    if (!started) {
        ::DestroyWindow(watch->window);
        return false;
    }
    // It holds what it needs and ends by itself once stopped.
    thread.Detach();
    m_watch = std::move(watch);
    return true;
}

// DestroyWindow works only on the thread that made the window, which ties this method and the
// destructor to the thread that called Start.
void CHangWatchdog::Stop() noexcept
{
    if (!m_watch)
        return;
    ::SetEvent(m_watch->stop.Get());
    ::DestroyWindow(m_watch->window);
    m_watch.reset();
}

unsigned long CHangWatchdog::ReportsWritten() const noexcept
{
    // The count lives in the Watch, so it reads 0 before Start and again after Stop.
    return m_watch ? m_watch->reports.load() : 0;
}
