// The way from worker threads to the UI thread (after SumatraPDF's
// uitask::Post and WinSparkle's UI::Notify*): a message-only window, owned
// by the UI thread, runs tasks that any thread posts. A worker never touches
// a window or shows a message box; it hands what it has to the UI thread as
// a task, and the task does the rest there.
//
// - Tasks run on the UI thread in the order they were posted, from whatever
//   message loop runs there (the main loop, a modal dialog's, a message
//   box's).
// - Post never waits for the UI thread.
// - After Shutdown every post is dropped, and tasks still queued are
//   destroyed without running: a dropped task is always freed.
// - A task that throws is reported the framework's default way
//   (ErrorReport.h); the tasks after it run as usual.
// - A thread's queue holds at most 10,000 posted messages: a worker that
//   reports often (progress) merges its reports with CUIProgress.
//
// The channel must outlive every thread that posts to it; create it and
// shut it down (or destroy it) on the UI thread.
#pragma once
#include <windows.h>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

class CUITaskChannel {
public:
    using Task = std::function<void()>;

    CUITaskChannel() noexcept = default;
    // Shuts down; call on the UI thread.
    ~CUITaskChannel();

    CUITaskChannel(const CUITaskChannel&) = delete;
    CUITaskChannel& operator=(const CUITaskChannel&) = delete;

    // Makes the calling thread the UI thread: creates the message-only
    // window. False when it cannot be created or the channel was created
    // before (a channel opens once).
    bool Create();

    // From any thread: queues `task` to run on the UI thread. False when it
    // was dropped (channel not created or shut down, queue full, empty
    // task); the task is then destroyed before Post returns.
    bool Post(Task task);

    // On the UI thread: drops every later post, destroys the tasks still
    // queued without running them, and destroys the window. Again is fine.
    void Shutdown() noexcept;

    bool IsOpen() const;
    // Tasks posted and not yet run or dropped.
    std::size_t QueuedCount() const noexcept { return m_queued.load(); }
    // The UI thread (0 before Create).
    DWORD GetThreadId() const noexcept { return m_threadId; }

private:
    static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void RunTask(Task* task) noexcept;

    mutable std::mutex m_lock; // guards m_hWnd against posts during Shutdown
    HWND m_hWnd = nullptr;
    bool m_bCreated = false;
    DWORD m_threadId = 0;
    std::atomic<std::size_t> m_queued{0};
};
