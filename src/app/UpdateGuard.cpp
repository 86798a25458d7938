/*
 * Makes one attempt on the update lock and turns the result into go ahead or stop. When another
 * start holds it, a modal box blocks the caller while a thread timer polls the holder from the
 * box's own message loop. Once the holder lets go, the timer procedure closes the box and the
 * blocked call returns.
 */
#include "app/UpdateGuard.h"

#include <windows.h>

#include "base/Language.h"
#include "base/SupportLog.h"
#include "framework/MessageBox.h"

namespace {

constexpr UINT kPollMs = 200;

// The lock whose holder the box waits for; one box at a time, on the UI
// thread.
CUpdateLock* g_pAwaited = nullptr;

BOOL CALLBACK CloseMessageBox(HWND window, LPARAM)
{
    wchar_t className[16] = {};
    // #32770 is the system's window class for dialogs, so this matches a visible dialog of the
    // thread without keeping the box's handle.
    if (::IsWindowVisible(window) && ::GetClassNameW(window, className, 16) &&
        std::wstring(className) == L"#32770")
        ::EndDialog(window, IDOK);
    return TRUE;
}

// Runs in the box's own message loop.
void CALLBACK PollHolder(HWND, UINT, UINT_PTR, DWORD)
{
    if (!g_pAwaited || !g_pAwaited->HolderHasLetGo(0))
        return;
    // Cleared before the box closes, so a later tick stops at the test above.
    g_pAwaited = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), CloseMessageBox, 0);
}

} // namespace

bool TakeUpdateLock(CUpdateLock& lock)
{
    switch (lock.TryTake()) {
    case CUpdateLock::State::Taken:
        SupportLog(L"update lock: taken");
        return true;
    case CUpdateLock::State::Unguarded:
        SupportLog(L"update lock: not available, the update goes on without it");
        return true;
    case CUpdateLock::State::HeldElsewhere:
        break;
    }
    SupportLog(L"update lock: held by another start, this one ends");
    g_pAwaited = &lock;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, kPollMs, PollHolder);
    AfxMessageBox(theLanguage.GetText(TextId::UpdateInProgress), MB_OK | MB_ICONINFORMATION);
    if (timer)
        ::KillTimer(nullptr, timer);
    g_pAwaited = nullptr;
    return false;
}
