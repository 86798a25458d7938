// Hang reports: a thread that asks the user-interface thread every 2 s
// whether it still answers (SendMessageTimeout to a message-only window of
// that thread). When nothing has been answered for 15 s it writes one
// minidump of the process (MiniDump.h: the user-interface thread's stack
// is in it) and one support-log line, once per hang: the next report
// waits until the thread has answered again. Any message loop answers, a
// modal one too (a message box, a menu, a drag), so only a thread that
// stopped taking messages is hung. Nothing is suspended beyond the dump's
// own moment, and the process is never ended or changed.
//
// Start it once the start decision is made: the start's own bounded waits
// (the manifest's, the installing copy's attempts) come before.
#pragma once
#include <windows.h>

#include <memory>

class CHangWatchdog {
public:
    static constexpr DWORD kAskEveryMs = 2000;
    static constexpr DWORD kHangMs = 15000;

    CHangWatchdog() noexcept = default;
    // Stops watching (see Stop).
    ~CHangWatchdog();

    CHangWatchdog(const CHangWatchdog&) = delete;
    CHangWatchdog& operator=(const CHangWatchdog&) = delete;

    // On the user-interface thread: makes the window and starts the thread,
    // which first loads what a dump needs. False when started before, or
    // when the window or the thread cannot be made. `hangMs` is for tests.
    bool Start(DWORD hangMs = kHangMs);
    // On the same thread: stops watching and destroys the window. Never
    // waits for the thread, which ends by itself within one question.
    void Stop() noexcept;

    // The hang reports written so far, for tests.
    unsigned long ReportsWritten() const noexcept;

private:
    struct Watch;
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    std::shared_ptr<Watch> m_watch;
};
