#include "app/TestHooks.h"

#include "BuildSettings.h"

#if TARNWICK_TEST_HOOKS

#include <windows.h>

#include <cwchar>
#include <stdexcept>
#include <string>

namespace {

std::wstring HookValue(const wchar_t* name)
{
    wchar_t value[64] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 64);
    return length > 0 && length < 64 ? std::wstring(value, length) : std::wstring();
}

unsigned long HookMs(const wchar_t* name)
{
    const std::wstring value = HookValue(name);
    return value.empty() ? 0 : std::wcstoul(value.c_str(), nullptr, 10);
}

void CALLBACK HoldWindowThread(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    ::Sleep(HookMs(L"TARNWICK_TEST_HOLD_WINDOW_MS"));
}

[[noreturn]] void Throw()
{
    throw std::runtime_error("test hook: an escaped exception");
}

// Noexcept, so that the exception ends here, in std::terminate, on either
// build, as one unwinding into the system's frames does on the 32-bit one.
void EscapeException() noexcept
{
    Throw();
}

} // namespace

void RunCrashTestHook()
{
    const std::wstring crash = HookValue(L"TARNWICK_TEST_CRASH");
    if (crash == L"access-violation") {
        // Through a volatile pointer: the compiler may not make it a trap.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (crash == L"escaped-exception") {
        EscapeException();
    }
}

void ArmWindowHoldTestHook()
{
    if (HookMs(L"TARNWICK_TEST_HOLD_WINDOW_MS") > 0)
        ::SetTimer(nullptr, 0, 500, HoldWindowThread);
}

unsigned long ShortcutHoldTestHookMs()
{
    return HookMs(L"TARNWICK_TEST_HOLD_SHORTCUT_MS");
}

#else

// A player's build: nothing is read, and none of the triggers is built in.
void RunCrashTestHook() {}
void ArmWindowHoldTestHook() {}
unsigned long ShortcutHoldTestHookMs()
{
    return 0;
}

#endif
