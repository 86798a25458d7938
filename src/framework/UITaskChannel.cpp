/*
 * Carries tasks from any thread to the thread that owns a message-only window. Post moves the task
 * to the heap and sends its pointer in a message; StaticWindowProc finds the channel through the
 * window's user data and lets RunTask run and free it. Shutdown first clears m_hWnd under the
 * lock, then empties the queue and destroys the window.
 */
#include "framework/UITaskChannel.h"

#include <memory>
#include <utility>

#include "framework/ErrorReport.h"
#include "framework/WinApp.h"

namespace {

constexpr wchar_t kClassName[] = L"TarnwickUITaskChannel";
// lParam: the Task, owned by the message until it is run or destroyed.
constexpr UINT kRunTaskMessage = WM_APP + 0x3A1;

bool RegisterChannelClass(WNDPROC proc)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = kClassName;
    if (::RegisterClassExW(&wc))
        return true;
    // The class outlives a channel, so a second channel finds it registered, which counts as
    // success.
    return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

CUITaskChannel::~CUITaskChannel()
{
    Shutdown();
}

bool CUITaskChannel::Create()
{
    // m_bCreated stays set after Shutdown, which is why a channel cannot be reopened.
    if (m_bCreated || !RegisterChannelClass(&CUITaskChannel::StaticWindowProc))
        return false;
    const HWND hwnd = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        AfxGetInstanceHandle(), this);
    if (!hwnd)
        return false;
    const std::lock_guard<std::mutex> hold(m_lock);
    m_hWnd = hwnd;
    m_bCreated = true;
    m_threadId = ::GetCurrentThreadId();
    return true;
}

bool CUITaskChannel::Post(Task task)
{
    if (!task)
        return false;
    // Declared before the lock: a dropped task is destroyed after the lock
    // is released, so its captures may post again.
    auto owned = std::make_unique<Task>(std::move(task));
    const std::lock_guard<std::mutex> hold(m_lock);
    if (!m_hWnd)
        return false;
    // Counted before posting, because the UI thread may run the task before PostMessageW returns;
    // counting afterwards could take the unsigned counter below zero.
    ++m_queued;
    if (!::PostMessageW(m_hWnd, kRunTaskMessage, 0, reinterpret_cast<LPARAM>(owned.get()))) {
        --m_queued;
        return false;
    }
    owned.release(); // the message owns it now
    return true;
}

void CUITaskChannel::Shutdown() noexcept
{
    HWND hwnd = nullptr;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        // A concurrent Post has either queued its message already or will see null. The lock is
        // released before the drain because destroying a task may call Post, which takes the same
        // non-recursive mutex.
        hwnd = std::exchange(m_hWnd, nullptr);
    }
    if (!hwnd)
        return;
    // No post gets through any more: what is queued now is all there is.
    MSG msg;
    while (::PeekMessageW(&msg, hwnd, kRunTaskMessage, kRunTaskMessage, PM_REMOVE)) {
        delete reinterpret_cast<Task*>(msg.lParam);
        --m_queued;
    }
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd);
}

bool CUITaskChannel::IsOpen() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_hWnd != nullptr;
}

void CUITaskChannel::RunTask(Task* task) noexcept
{
    // Frees the task whether it returns or throws.
    std::unique_ptr<Task> owned(task);
    --m_queued;
    try {
        (*owned)();
    } catch (...) {
        AfxReportCurrentException();
    }
}

LRESULT CALLBACK CUITaskChannel::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // CreateWindowExW passes the channel here as its last argument. The message still goes on
        // to DefWindowProcW, whose result lets creation continue.
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == kRunTaskMessage) {
        auto* channel = reinterpret_cast<CUITaskChannel*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (channel)
            channel->RunTask(reinterpret_cast<Task*>(lParam));
        else
            delete reinterpret_cast<Task*>(lParam); // not expected: Shutdown drains first
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}
