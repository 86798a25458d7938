#include "base/CrashReport.h"

#include <windows.h>
#include <process.h>

#include <atomic>
#include <exception>
#include <string>

#include "base/MiniDump.h"
#include "base/SupportLog.h"

namespace {

// msvcrt's abort() code: the process ends as an abort would.
constexpr UINT kTerminateExitCode = 3;
// How long a failing thread waits for its dump: a writer stuck on a full
// or broken disk must not keep a dead process on the screen.
constexpr DWORD kMostDumpWaitMs = 60 * 1000;

HANDLE g_request = nullptr; // set by the failing thread
HANDLE g_written = nullptr; // set by the writer once it is done
std::atomic<bool> g_crashing{false};
// The request, read by the writer after g_request is set.
EXCEPTION_POINTERS* g_exception = nullptr;
DWORD g_failingThread = 0;
bool g_dumpWritten = false; // read by the failing thread after g_written
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

unsigned __stdcall WriterMain(void*)
{
    CMiniDumpWriter& writer = TheMiniDumpWriter();
    writer.Prepare();
    ::WaitForSingleObject(g_request, INFINITE);
    const bool seh = g_exception != nullptr;
    std::wstring comment = (seh ? L"crash: unhandled exception" : L"crash: std::terminate") +
                           std::wstring(L" on thread ") + std::to_wstring(g_failingThread);
    wchar_t code[16] = {};
    if (seh) {
        wsprintfW(code, L"0x%08lX", static_cast<unsigned long>(g_exception->ExceptionRecord->ExceptionCode));
        comment += std::wstring(L" ") + code;
    }
    const std::wstring name = writer.Write(DumpKind::Crash, g_exception, g_failingThread, comment);
    if (!name.empty()) {
        SupportLog(seh ? L"crash report: " + name + L", exception " + code
                       : L"crash report: " + name + L", std::terminate");
        g_dumpWritten = true;
    }
    ::SetEvent(g_written);
    return 0;
}

// Hands the failing thread's state to the writer and waits for it; true
// when a dump was written. Only the first failing thread asks; another
// one waits for that dump too, and is in it.
bool WriteCrashDump(EXCEPTION_POINTERS* exception) noexcept
{
    if (!g_crashing.exchange(true)) {
        g_exception = exception;
        g_failingThread = ::GetCurrentThreadId();
        ::SetEvent(g_request);
    }
    return ::WaitForSingleObject(g_written, kMostDumpWaitMs) == WAIT_OBJECT_0 && g_dumpWritten;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception)
{
    if (WriteCrashDump(exception)) {
        // The process ends with the fault's code; reported, it needs no
        // second report from the system.
        return EXCEPTION_EXECUTE_HANDLER;
    }
    return g_previousFilter ? g_previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void OnTerminate()
{
    if (WriteCrashDump(nullptr))
        ::TerminateProcess(::GetCurrentProcess(), kTerminateExitCode);
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

} // namespace

bool InstallCrashReports() noexcept
{
    if (g_request)
        return true;
    g_request = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_written = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_request || !g_written)
        return false;
    // _beginthreadex: the C runtime is set up for the thread.
    const uintptr_t thread = ::_beginthreadex(nullptr, 0, WriterMain, nullptr, 0, nullptr);
    if (!thread)
        return false;
    // Never waited for: it waits for a crash until the process ends.
    ::CloseHandle(reinterpret_cast<HANDLE>(thread));
    g_previousFilter = ::SetUnhandledExceptionFilter(OnUnhandledException);
    g_previousTerminate = std::set_terminate(OnTerminate);
    return true;
}
