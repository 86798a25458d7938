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
constexpr UINT kAnswerMessage = WM_APP + 7;

class RecordingWnd : public CWnd {
public:
    std::vector<UINT> messages;
    bool boundAtNcCreate = false;
    bool postNcDestroyCalled = false;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back(message);
        if (message == WM_NCCREATE)
            boundAtNcCreate = m_hWnd && CWnd::FromHandle(m_hWnd) == this;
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
    const HWND hwnd = wnd.m_hWnd;
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(wnd.boundAtNcCreate);
    ASSERT_FALSE(wnd.messages.empty());
    EXPECT_EQ(wnd.messages.front(), static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(CWnd::FromHandle(hwnd), &wnd);

    EXPECT_EQ(wnd.SendMessageW(kAnswerMessage), 1234);
    // Unhandled messages still get the default processing.
    const std::wstring longTitle(700, L'x');
    EXPECT_TRUE(wnd.SetWindowTextW(longTitle));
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

    const HWND plain = ::CreateWindowExW(0, L"STATIC", L"Plain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                         nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    {
        CWnd wrapper;
        ASSERT_TRUE(wrapper.Attach(plain));
        EXPECT_EQ(wrapper.GetWindowTextW(), L"Plain");
        EXPECT_EQ(CWnd::FromHandle(plain), nullptr) << "an attached handle is not bound";
    }
    EXPECT_TRUE(::IsWindow(plain));
    ::DestroyWindow(plain);
}

TEST(WndTest, FromHandleIgnoresPointersThatForeignWindowsKeep)
{
    RecordingWnd decoy;
    const HWND foreign = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                           nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    // Foreign windows often keep their own object in GWLP_USERDATA.
    ::SetWindowLongPtrW(foreign, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&decoy));
    EXPECT_EQ(CWnd::FromHandle(foreign), nullptr);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    ::DestroyWindow(foreign);
}

TEST(WndTest, SubclassedTemplateControlRoutesThroughItsObject)
{
    RecordingWnd label;
    RecordingWnd second;
    FrameworkTestDialog dlg;
    HWND labelHwnd = nullptr;
    dlg.onInit = [&](FrameworkTestDialog& d) {
        labelHwnd = d.GetDlgItem(FrameworkTestDialog::kStaticId);
        const LONG_PTR originalProc = ::GetWindowLongPtrW(labelHwnd, GWLP_WNDPROC);
        ::SetWindowLongPtrW(labelHwnd, GWLP_USERDATA, 0x5A5A);

        ASSERT_TRUE(label.SubclassDlgItem(FrameworkTestDialog::kStaticId, &d));
        EXPECT_EQ(CWnd::FromHandle(labelHwnd), &label);
        EXPECT_EQ(CWnd::FromHandle(d.m_hWnd), &d);
        EXPECT_FALSE(second.SubclassWindow(labelHwnd)) << "a window has one object";

        // The control's own procedure still does the work.
        EXPECT_TRUE(::SetWindowTextW(labelHwnd, L"Changed"));
        EXPECT_EQ(label.GetWindowTextW(), L"Changed");
        EXPECT_NE(std::find(label.messages.begin(), label.messages.end(), static_cast<UINT>(WM_SETTEXT)),
                  label.messages.end());

        // Detaching gives the control its procedure and slot back.
        EXPECT_EQ(label.Detach(), labelHwnd);
        EXPECT_EQ(::GetWindowLongPtrW(labelHwnd, GWLP_WNDPROC), originalProc);
        EXPECT_EQ(::GetWindowLongPtrW(labelHwnd, GWLP_USERDATA), 0x5A5A);
        EXPECT_EQ(CWnd::FromHandle(labelHwnd), nullptr);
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
    EXPECT_EQ(label.messages.back(), static_cast<UINT>(WM_NCDESTROY));
}

} // namespace
