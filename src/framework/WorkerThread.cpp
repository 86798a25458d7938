/*
 * Start moves the body to the heap and passes it to ThreadMain, while the object keeps the thread
 * handle until Join or Detach gives it up.
 */
#include "framework/WorkerThread.h"

#include <process.h>

#include <memory>
#include <utility>

#include "framework/ErrorReport.h"

CWorkerThread::~CWorkerThread()
{
    Join();
}

bool CWorkerThread::Start(std::function<void()> body)
{
    // A thread that has ended still counts as held until then.
    if (m_thread || !body)
        return false;
    // On the heap the body outlives this call; if no thread starts, the pointer frees it.
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    unsigned id = 0;
    // _beginthreadex rather than CreateThread: the C runtime is set up for
    // the new thread.
    const uintptr_t handle = ::_beginthreadex(nullptr, 0, &CWorkerThread::ThreadMain, owned.get(), 0, &id);
    if (!handle)
        return false;
    owned.release(); // the thread owns it now
    m_thread.Reset(reinterpret_cast<HANDLE>(handle));
    m_threadId = id;
    return true;
}

void CWorkerThread::Join() noexcept
{
    if (!m_thread)
        return;
    ::WaitForSingleObject(m_thread.Get(), INFINITE);
    m_thread.Reset();
    m_threadId = 0;
}

void CWorkerThread::Detach() noexcept
{
    m_thread.Reset();
    m_threadId = 0;
}

bool CWorkerThread::IsRunning() const noexcept
{
    // A zero timeout only asks: an ended thread's handle is signalled.
    return m_thread && ::WaitForSingleObject(m_thread.Get(), 0) == WAIT_TIMEOUT;
}

unsigned __stdcall CWorkerThread::ThreadMain(void* param)
{
    // Taken over first, so the body is freed even when it throws.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(param));
    try {
        (*body)();
    } catch (...) {
        AfxReportCurrentException();
    }
    return 0;
}
