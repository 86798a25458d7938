// The stand-in browser's keyboard: a mode in which its window asks the
// dialog for no keys, so that Tab, Enter and the arrows reach it only through
// IOleInPlaceActiveObject::TranslateAccelerator, which it journals. And the
// dialog's side: its pre-translation offers a control's keys to the
// control's active object first.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <vector>

#include "base/ComPtr.h"
#include "integration/ControlTestDialog.h"
#include "integration/StandinClasses.h"
#include "framework/OleControlSite.h"

namespace {

using Dlg = ControlTestDialog;

class StandinKeysTest : public StandinTest {
protected:
    Json SetWantKeys(IUnknown* control, bool want)
    {
        Json command = StandinClasses::Cmd("keys");
        command.Set("want", want);
        return Standins().Result(control, command);
    }

    static MSG KeyMessage(HWND target, UINT message, WPARAM key)
    {
        MSG msg = {};
        msg.hwnd = target;
        msg.message = message;
        msg.wParam = key;
        msg.lParam = 1;
        return msg;
    }
};

TEST_F(StandinKeysTest, WithoutKeysTheDialogKeepsTabAndEnter)
{
    Dlg dlg;
    ASSERT_TRUE(dlg.Create());
    IUnknown* browser = dlg.m_browser.GetControlUnknown();
    const HWND window = dlg.m_browser.m_hWnd;
    ASSERT_TRUE(browser && window);

    // Default: the window takes every key, so the dialog hands it Tab.
    EXPECT_EQ(::SendMessageW(window, WM_GETDLGCODE, 0, 0),
              DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS);
    double since = NextSeq(browser);
    MSG tab = KeyMessage(window, WM_KEYDOWN, VK_TAB);
    EXPECT_TRUE(::IsDialogMessageW(dlg.m_hWnd, &tab));
    EXPECT_EQ(Calls(browser, "WM_KEYDOWN", "window", since).size(), 1u);

    // Asking for none: the dialog uses Tab, Enter and the arrows itself.
    EXPECT_FALSE(SetWantKeys(browser, false).GetBool("want", true));
    EXPECT_FALSE(Standins().Result(browser, StandinClasses::Cmd("state")).GetBool("want_keys", true));
    EXPECT_EQ(::SendMessageW(window, WM_GETDLGCODE, 0, 0), 0);
    since = NextSeq(browser);
    for (WPARAM key : {VK_TAB, VK_RETURN, VK_LEFT, VK_DOWN}) {
        MSG msg = KeyMessage(window, WM_KEYDOWN, key);
        ::IsDialogMessageW(dlg.m_hWnd, &msg);
    }
    EXPECT_TRUE(Calls(browser, "WM_KEYDOWN", "window", since).empty());

    // A malformed value is refused and changes nothing.
    Json bad = StandinClasses::Cmd("keys");
    bad.Set("want", "no");
    EXPECT_FALSE(Standins().Command(browser, bad).GetBool("ok", true));
    EXPECT_EQ(::SendMessageW(window, WM_GETDLGCODE, 0, 0), 0);
}

TEST_F(StandinKeysTest, TranslateAcceleratorTakesThePageKeysAndJournalsEveryCall)
{
    Dlg dlg;
    ASSERT_TRUE(dlg.Create());
    IUnknown* browser = dlg.m_browser.GetControlUnknown();
    const HWND window = dlg.m_browser.m_hWnd;
    ASSERT_TRUE(browser && window);
    SetWantKeys(browser, false);

    ComPtr<IOleInPlaceActiveObject> active;
    ASSERT_HRESULT_SUCCEEDED(browser->QueryInterface(IID_IOleInPlaceActiveObject, active.PutVoid()));
    HWND activeWindow = nullptr;
    EXPECT_HRESULT_SUCCEEDED(active->GetWindow(&activeWindow));
    EXPECT_EQ(activeWindow, window);

    struct Case {
        HWND target;
        UINT message;
        WPARAM key;
        HRESULT expected; // S_OK: taken, and the window received the key
    };
    const Case cases[] = {
        {window, WM_KEYDOWN, VK_TAB, S_OK},
        {window, WM_KEYDOWN, VK_RETURN, S_OK},
        {window, WM_KEYDOWN, VK_BACK, S_OK},
        {window, WM_KEYDOWN, VK_DELETE, S_OK},
        {window, WM_KEYDOWN, VK_LEFT, S_OK},
        {window, WM_KEYDOWN, VK_END, S_OK},
        {window, WM_KEYDOWN, 'A', S_FALSE}, // typed text arrives the normal way
        {window, WM_KEYUP, VK_TAB, S_FALSE},
        {window, WM_CHAR, 'a', S_FALSE},
        {window, WM_KEYDOWN, VK_ESCAPE, S_FALSE},
        {dlg.m_hWnd, WM_KEYDOWN, VK_TAB, S_FALSE}, // not aimed at the page
    };
    for (const Case& c : cases) {
        const double since = NextSeq(browser);
        MSG msg = KeyMessage(c.target, c.message, c.key);
        EXPECT_EQ(active->TranslateAccelerator(&msg), c.expected) << c.message << " " << c.key;

        const std::vector<Json> calls =
            Calls(browser, "TranslateAccelerator", "IOleInPlaceActiveObject", since);
        ASSERT_EQ(calls.size(), 1u) << c.key;
        const std::vector<Json> args = calls[0].Find("args")->Items();
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[0].AsNumber(), c.message);
        EXPECT_EQ(args[1].AsNumber(), c.key);
        EXPECT_EQ(calls[0].GetString("hr"), c.expected == S_OK ? "0x00000000" : "0x00000001");

        const std::vector<Json> received = Calls(browser, "WM_KEYDOWN", "window", since);
        if (c.expected == S_OK) {
            ASSERT_EQ(received.size(), 1u) << c.key;
            EXPECT_EQ(received[0].Find("args")->Items().at(0).AsNumber(), c.key);
        } else {
            EXPECT_TRUE(received.empty()) << c.key;
        }
    }
    EXPECT_EQ(active->TranslateAccelerator(nullptr), E_INVALIDARG);
}

// What a control may name as its active object through the frame.
class RecordingActiveObject : public IOleInPlaceActiveObject {
public:
    LONG refs = 1;
    std::vector<WPARAM> keys;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IOleWindow || iid == IID_IOleInPlaceActiveObject) {
            *out = static_cast<IOleInPlaceActiveObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP GetWindow(HWND*) override { return E_NOTIMPL; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG msg) override
    {
        keys.push_back(msg->wParam);
        return S_OK;
    }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
};

TEST_F(StandinKeysTest, DialogOffersControlKeysToTheActiveObjectFirst)
{
    Dlg dlg;
    ASSERT_TRUE(dlg.Create());
    IUnknown* browser = dlg.m_browser.GetControlUnknown();
    const HWND window = dlg.m_browser.m_hWnd;
    ASSERT_TRUE(browser && window);
    SetWantKeys(browser, false);

    // Found by QueryInterface on the control: the page takes Tab.
    double since = NextSeq(browser);
    MSG tab = KeyMessage(window, WM_KEYDOWN, VK_TAB);
    EXPECT_TRUE(dlg.PreTranslateMessage(&tab));
    EXPECT_EQ(Calls(browser, "TranslateAccelerator", "IOleInPlaceActiveObject", since).size(), 1u);
    EXPECT_EQ(Calls(browser, "WM_KEYDOWN", "window", since).size(), 1u);

    // A key it leaves goes on to the dialog manager; keys of the dialog's
    // own windows never reach the control.
    since = NextSeq(browser);
    MSG letter = KeyMessage(window, WM_KEYDOWN, 'A');
    dlg.PreTranslateMessage(&letter);
    MSG own = KeyMessage(dlg.m_hWnd, WM_KEYDOWN, VK_TAB);
    dlg.PreTranslateMessage(&own);
    const std::vector<Json> asked = Calls(browser, "TranslateAccelerator", "IOleInPlaceActiveObject", since);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Find("args")->Items().at(1).AsNumber(), 'A');

    // The object the control names through the frame wins while it is named.
    COleControlSite* site = dlg.GetOleControlSite(Dlg::kBrowserId);
    ASSERT_NE(site, nullptr);
    ComPtr<IOleInPlaceSite> inPlaceSite;
    ASSERT_HRESULT_SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSite, inPlaceSite.PutVoid()));
    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleInPlaceUIWindow> document;
    RECT position = {}, clip = {};
    OLEINPLACEFRAMEINFO info = {};
    info.cb = sizeof(info);
    ASSERT_HRESULT_SUCCEEDED(
        inPlaceSite->GetWindowContext(frame.Put(), document.Put(), &position, &clip, &info));
    ASSERT_TRUE(frame);

    RecordingActiveObject named;
    ASSERT_HRESULT_SUCCEEDED(frame->SetActiveObject(&named, L"page"));
    EXPECT_EQ(named.refs, 2);
    since = NextSeq(browser);
    MSG back = KeyMessage(window, WM_KEYDOWN, VK_BACK);
    EXPECT_TRUE(dlg.PreTranslateMessage(&back));
    EXPECT_EQ(named.keys, std::vector<WPARAM>{VK_BACK});
    EXPECT_TRUE(Calls(browser, "TranslateAccelerator", "IOleInPlaceActiveObject", since).empty());

    // Named none: back to the control's own, and the reference given back.
    ASSERT_HRESULT_SUCCEEDED(frame->SetActiveObject(nullptr, nullptr));
    EXPECT_EQ(named.refs, 1);
    since = NextSeq(browser);
    MSG left = KeyMessage(window, WM_KEYDOWN, VK_LEFT);
    EXPECT_TRUE(dlg.PreTranslateMessage(&left));
    EXPECT_EQ(named.keys.size(), 1u);
    EXPECT_EQ(Calls(browser, "TranslateAccelerator", "IOleInPlaceActiveObject", since).size(), 1u);
}

} // namespace
