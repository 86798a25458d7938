// A worker thread whose boundary catches everything: whatever its body
// throws is reported the framework's default way (ErrorReport.h) and ends
// the thread, never the process. A worker never touches a window: its
// results reach the UI thread through a CUITaskChannel.
//
// The object owns the thread: destroying it waits for the thread to end, so
// the owner tells a long-running body to stop first, or detaches it.
#pragma once
#include <windows.h>
#include <functional>

#include "base/Handle.h"

class CWorkerThread {
public:
    CWorkerThread() noexcept = default;
    // Waits for the thread (see Join).
    ~CWorkerThread();

    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Runs `body` on a new thread. False when this object already holds a
    // thread (join it first), the body is empty or no thread could start.
    bool Start(std::function<void()> body);
    // Waits until the thread has ended and lets it go; nothing when there
    // is none. Never call it from the thread itself.
    void Join() noexcept;
    // Lets the thread run on alone, unwaited: for a body that holds only
    // what it owns (shared state, its own copies), so that it may outlive
    // the object that started it. The process ending ends it too.
    void Detach() noexcept;
    // Started and not yet ended.
    bool IsRunning() const noexcept;
    DWORD GetThreadId() const noexcept { return m_threadId; }

private:
    static unsigned __stdcall ThreadMain(void* param);

    CHandle m_thread;
    DWORD m_threadId = 0;
};
