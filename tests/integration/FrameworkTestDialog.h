// A small dialog for framework tests: an edit box, a static text, OK and
// Cancel, hooks for OnInitDialog, a posted "run" message and
// PreTranslateMessage, and a guard timer so that a broken modal loop fails a
// test instead of hanging it.
#pragma once
#include <windows.h>
#include <functional>
#include <utility>
#include <vector>

#include "framework/Dialog.h"
#include "integration/DialogTemplateBuilder.h"

class FrameworkTestDialog : public CDialog {
public:
    static constexpr WORD kEditId = 1001;
    static constexpr WORD kStaticId = 1002;
    // Posted: EndDialog(wParam).
    static constexpr UINT kEndMessage = WM_APP + 1;
    // Posted: runs onPosted.
    static constexpr UINT kRunMessage = WM_APP + 2;
    // What DoModal returns when the guard timer had to end the dialog.
    static constexpr INT_PTR kGuardFired = -2;

    static std::vector<WORD> Template()
    {
        return DialogTemplateBuilder(L"Framework test", 170, 60)
            .Edit(kEditId, 5, 5, 100)
            .Static(kStaticId, L"Static text", 5, 22, 100)
            .Button(IDOK, L"OK", 5, 40)
            .Button(IDCANCEL, L"Cancel", 60, 40)
            .Build();
    }

    explicit FrameworkTestDialog(CWnd* parent = nullptr) : CDialog(Template(), parent) {}
    FrameworkTestDialog(std::vector<WORD> dialogTemplate, CWnd* parent)
        : CDialog(std::move(dialogTemplate), parent)
    {
    }

    std::function<void(FrameworkTestDialog&)> onInit;
    std::function<void(FrameworkTestDialog&)> onPosted;
    // Returns TRUE to swallow the message.
    std::function<BOOL(MSG*)> preTranslate;

    bool initialized = false;
    bool shown = false; // WM_SHOWWINDOW with TRUE arrived

    BOOL OnInitDialog() override
    {
        initialized = true;
        SetTimer(kGuardTimer, 15000);
        if (onInit)
            onInit(*this);
        return CDialog::OnInitDialog();
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_SHOWWINDOW:
            if (wParam)
                shown = true;
            break;
        case WM_TIMER:
            if (wParam == kGuardTimer) {
                KillTimer(kGuardTimer);
                EndDialog(kGuardFired);
                return 0;
            }
            break;
        case kEndMessage:
            EndDialog(static_cast<INT_PTR>(wParam));
            return 0;
        case kRunMessage:
            if (onPosted)
                onPosted(*this);
            return 0;
        default:
            break;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }

    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (preTranslate && preTranslate(msg))
            return TRUE;
        return CDialog::PreTranslateMessage(msg);
    }

private:
    static constexpr UINT_PTR kGuardTimer = 0x7E57;
};

// Removes a pending quit request from this thread's queue: its exit code, or
// -1 when none was pending.
inline int TakeQuitRequest()
{
    MSG msg;
    if (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return static_cast<int>(msg.wParam);
    return -1;
}
