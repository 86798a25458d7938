// Real windows bound to CWnd objects: binding at WM_NCCREATE, lookup,
// subclassing of template controls, and what each kind of binding leaves
// behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/Wnd.h"
#include "integration/FrameworkTestDialog.h"

namespace {

constexpr wchar_t kClassName[] = L"TarnwickFrameworkTestWindow";
// WM_APP + 7 lies in the range Windows leaves to applications, so neither the system nor a STATIC
// control sends it by itself. The same holds for the two messages further down.
constexpr UINT kAnswerMessage = WM_APP + 7;

// Logs what reaches the object and then lets CWnd process it. The tests read the log after the
// window has gone, so the object has to outlive its window.
class RecordingWnd : public CWnd {
public:
    std::vector<UINT> messages;
    // Has to be sampled inside the handler: once CreateEx returns, a binding made late would look
    // the same as one made at WM_NCCREATE.
    bool boundAtNcCreate = false;
    bool postNcDestroyCalled = false;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Logged before it is processed, so messages sent from within the processing of another
        // come after it, and front() and back() show the order of arrival.
        messages.push_back(message);
        // Both directions are checked: the object knows its handle, and the handle leads back to
        // the object.
        if (message == WM_NCCREATE)
            boundAtNcCreate = m_hWnd && CWnd::FromHandle(m_hWnd) == this;
        // Default processing answers an unknown message with 0, so 1234 proves that the message
        // came through this override.
        if (message == kAnswerMessage)
            return 1234;
        return CWnd::WindowProc(message, wParam, lParam);
    }

protected:
    void PostNcDestroy() override { postNcDestroyCalled = true; }
};

const RECT kRect = {40, 40, 340, 240};

TEST(WndTest, OwnClassWindowIsBoundFromNcCreateToNcDestroy)
{
    ASSERT_TRUE(CWnd::RegisterWindowClass(kClassName));
    ASSERT_TRUE(CWnd::RegisterWindowClass(kClassName)) << "registering again is harmless";

    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, kClassName, L"Bound", WS_OVERLAPPEDWINDOW, kRect, nullptr));
    // Kept apart because m_hWnd is null after DestroyWindow, and the last check still needs the
    // old handle.
    const HWND hwnd = wnd.m_hWnd;
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(wnd.boundAtNcCreate);
    ASSERT_FALSE(wnd.messages.empty());
    // With a sizing frame, Windows sends WM_GETMINMAXINFO before WM_NCCREATE. The first entry
    // shows that the object gets nothing from before it is bound.
    EXPECT_EQ(wnd.messages.front(), static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(CWnd::FromHandle(hwnd), &wnd);

    EXPECT_EQ(wnd.SendMessageW(kAnswerMessage), 1234);
    // Unhandled messages still get the default processing.
    const std::wstring longTitle(700, L'x');
    EXPECT_TRUE(wnd.SetWindowTextW(longTitle));
    // 700 characters come back whole only if neither direction cuts the text at a smaller buffer,
    // such as 256 or 512.
    EXPECT_EQ(wnd.GetWindowTextW(), longTitle);

    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(wnd.messages.back(), static_cast<UINT>(WM_NCDESTROY));
    EXPECT_TRUE(wnd.postNcDestroyCalled);
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST(WndTest, ObjectDestroysTheWindowItCreatedButNotOneItOnlyWraps)
{
    ASSERT_TRUE(CWnd::RegisterWindowClass(kClassName));
    HWND created = nullptr;
    HWND foreignCreated = nullptr;
    {
        // The inner block ends the objects' lives while the handles outside it remain. Nothing in
        // it calls DestroyWindow, so the checks after it test the destructors.
        CWnd own;
        ASSERT_TRUE(own.CreateEx(0, kClassName, L"Own", WS_OVERLAPPED, kRect, nullptr));
        created = own.m_hWnd;
        // A class that is not ours is subclassed right after creation.
        CWnd foreign;
        ASSERT_TRUE(foreign.CreateEx(0, L"STATIC", L"Foreign", WS_POPUP, kRect, nullptr));
        foreignCreated = foreign.m_hWnd;
        EXPECT_EQ(CWnd::FromHandle(foreignCreated), &foreign);
    }
    EXPECT_FALSE(::IsWindow(created));
    EXPECT_FALSE(::IsWindow(foreignCreated));

    const HWND plain =
        ::CreateWindowExW(0, L"STATIC", L"Plain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    {
        CWnd wrapper;
        // Attach gives the wrapper a handle to work with, enough to read the title, but makes no
        // binding that FromHandle could find. The window outlives the wrapper, so the test
        // destroys it itself.
        ASSERT_TRUE(wrapper.Attach(plain));
        EXPECT_EQ(wrapper.GetWindowTextW(), L"Plain");
        EXPECT_EQ(CWnd::FromHandle(plain), nullptr) << "an attached handle is not bound";
    }
    EXPECT_TRUE(::IsWindow(plain));
    ::DestroyWindow(plain);
}

TEST(WndTest, FromHandleIgnoresPointersThatForeignWindowsKeep)
{
    // A live CWnd object without a window: a lookup that trusted the slot would return a usable
    // pointer to it, and the comparison with null would fail cleanly.
    RecordingWnd decoy;
    const HWND foreign =
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    // Foreign windows often keep their own object in GWLP_USERDATA.
    ::SetWindowLongPtrW(foreign, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&decoy));
    EXPECT_EQ(CWnd::FromHandle(foreign), nullptr);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    ::DestroyWindow(foreign);
}

TEST(WndTest, SubclassedTemplateControlRoutesThroughItsObject)
{
    // Declared before the dialog and outside the callback, because the label is still bound when
    // the dialog destroys its controls.
    RecordingWnd label;
    RecordingWnd second;
    FrameworkTestDialog dlg;
    HWND labelHwnd = nullptr;
    // The template's controls exist only while DoModal runs, so the checks on a live control are
    // made in this callback.
    dlg.onInit = [&](FrameworkTestDialog& d) {
        labelHwnd = d.GetDlgItem(FrameworkTestDialog::kStaticId);
        // Procedure and slot value are fixed before subclassing, as the baseline for the checks
        // after Detach.
        const LONG_PTR originalProc = ::GetWindowLongPtrW(labelHwnd, GWLP_WNDPROC);
        ::SetWindowLongPtrW(labelHwnd, GWLP_USERDATA, 0x5A5A);

        ASSERT_TRUE(label.SubclassDlgItem(FrameworkTestDialog::kStaticId, &d));
        EXPECT_EQ(CWnd::FromHandle(labelHwnd), &label);
        EXPECT_EQ(CWnd::FromHandle(d.m_hWnd), &d);
        EXPECT_FALSE(second.SubclassWindow(labelHwnd)) << "a window has one object";

        // The control's own procedure still does the work.
        EXPECT_TRUE(::SetWindowTextW(labelHwnd, L"Changed"));
        EXPECT_EQ(label.GetWindowTextW(), L"Changed");
        // SetWindowTextW sends WM_SETTEXT to a window of the same process and waits, so the entry
        // is already there.
        EXPECT_NE(std::find(label.messages.begin(), label.messages.end(), static_cast<UINT>(WM_SETTEXT)),
                  label.messages.end());

        // Detaching gives the control its procedure and slot back.
        EXPECT_EQ(label.Detach(), labelHwnd);
        EXPECT_EQ(::GetWindowLongPtrW(labelHwnd, GWLP_WNDPROC), originalProc);
        EXPECT_EQ(::GetWindowLongPtrW(labelHwnd, GWLP_USERDATA), 0x5A5A);
        EXPECT_EQ(CWnd::FromHandle(labelHwnd), nullptr);
        // Emptied after Detach, so that anything found afterwards could only have come through a
        // binding that was left behind.
        label.messages.clear();
        ::SetWindowTextW(labelHwnd, L"Again");
        EXPECT_TRUE(label.messages.empty());

        // Bound again, it stays bound until the dialog destroys it.
        ASSERT_TRUE(label.SubclassDlgItem(FrameworkTestDialog::kStaticId, &d));
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(::IsWindow(labelHwnd));
    EXPECT_EQ(label.m_hWnd, nullptr);
    // The log was cleared while the label was detached, so this entry belongs to the second
    // binding.
    EXPECT_EQ(label.messages.back(), static_cast<UINT>(WM_NCDESTROY));
}

// A control that keeps its own state in GWLP_USERDATA, as many do: set at
// WM_NCCREATE, read on every message.
struct SelfKeepingState {
    std::vector<UINT> messages;
    LRESULT answer = 0;
};
constexpr wchar_t kSelfKeepingClass[] = L"TarnwickSelfKeepingControl";
// Must differ from kAnswerMessage, which RecordingWnd answers with 1234 before the control could
// see it.
constexpr UINT kAskControl = WM_APP + 8;
constexpr UINT kAskObject = WM_APP + 9;

LRESULT CALLBACK SelfKeepingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // lpCreateParams is the last argument of CreateWindowExW, here the address of the test's
        // state. The control keeps just the pointer, so the state must live as long as the window.
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Read afresh for each message, so a pointer put into the slot later takes effect with the
    // next message.
    auto* state = reinterpret_cast<SelfKeepingState*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The slot is still null for messages that come before WM_NCCREATE, and stays so for a window
    // created without a parameter.
    if (state) {
        state->messages.push_back(message);
        if (message == kAskControl)
            return state->answer;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

class AnsweringWnd : public RecordingWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kAskObject) {
            // This path skips RecordingWnd, so it has to log the message itself; other messages
            // are logged there, once.
            messages.push_back(message);
            return 99; // handled here: the control never sees it
        }
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

bool Saw(const std::vector<UINT>& messages, UINT message)
{
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

TEST(WndTest, SubclassingLeavesTheControlItsProcedureAndUserData)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &SelfKeepingProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kSelfKeepingClass;
    // A class stays registered while the process runs, so a repeated run of the test finds it
    // there. GetLastError is consulted only when registering has failed.
    ASSERT_TRUE(::RegisterClassExW(&wc) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS);

    SelfKeepingState state;
    state.answer = 42;
    const HWND control = ::CreateWindowExW(0, kSelfKeepingClass, L"Control", WS_POPUP, 0, 0, 50, 20, nullptr,
                                           nullptr, ::GetModuleHandleW(nullptr), &state);
    ASSERT_NE(control, nullptr);
    const LONG_PTR ownData = reinterpret_cast<LONG_PTR>(&state);
    const LONG_PTR ownProc = ::GetWindowLongPtrW(control, GWLP_WNDPROC);

    AnsweringWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(control));
    // The slot still holds the control's pointer while FromHandle finds the object, so the binding
    // cannot depend on GWLP_USERDATA.
    EXPECT_EQ(::GetWindowLongPtrW(control, GWLP_USERDATA), ownData) << "the control's slot is its own";
    EXPECT_EQ(CWnd::FromHandle(control), &wnd);

    // Its messages reach us first, then its own procedure, which still
    // finds its state.
    state.messages.clear();
    // The object logs the message and passes it on; the control's procedure finds state through
    // its slot and returns its answer, 42.
    EXPECT_EQ(::SendMessageW(control, kAskControl, 0, 0), 42);
    EXPECT_TRUE(Saw(wnd.messages, kAskControl));
    EXPECT_TRUE(Saw(state.messages, kAskControl));
    // What we handle ourselves stays ours.
    EXPECT_EQ(::SendMessageW(control, kAskObject, 0, 0), 99);
    // The control would have passed this message to default processing, which returns 0, so the 99
    // came from the object.
    EXPECT_FALSE(Saw(state.messages, kAskObject));
    // The control may change its own slot while subclassed.
    SelfKeepingState moved;
    // A different answer tells the two states apart: 43 shows that the control reads its current
    // slot, not a value saved when it was subclassed.
    moved.answer = 43;
    ::SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&moved));
    EXPECT_EQ(::SendMessageW(control, kAskControl, 0, 0), 43);
    EXPECT_EQ(CWnd::FromHandle(control), &wnd);
    ::SetWindowLongPtrW(control, GWLP_USERDATA, ownData);

    // Detached: the control is as it was.
    EXPECT_EQ(wnd.Detach(), control);
    EXPECT_EQ(CWnd::FromHandle(control), nullptr);
    EXPECT_EQ(::GetWindowLongPtrW(control, GWLP_WNDPROC), ownProc);
    EXPECT_EQ(::GetWindowLongPtrW(control, GWLP_USERDATA), ownData);
    wnd.messages.clear();
    EXPECT_EQ(::SendMessageW(control, kAskControl, 0, 0), 42);
    EXPECT_TRUE(wnd.messages.empty());

    // Subclassed again until the window goes: both see its last message.
    ASSERT_TRUE(wnd.SubclassWindow(control));
    state.messages.clear();
    // Destroyed through the API rather than through wnd, so the object learns of it from the
    // messages alone.
    EXPECT_TRUE(::DestroyWindow(control));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_TRUE(wnd.postNcDestroyCalled);
    EXPECT_EQ(wnd.messages.back(), static_cast<UINT>(WM_NCDESTROY));
    // The object lets go of the window at this message, yet the control must still receive it,
    // since controls commonly free their own state there.
    EXPECT_TRUE(Saw(state.messages, WM_NCDESTROY));
}

} // namespace
