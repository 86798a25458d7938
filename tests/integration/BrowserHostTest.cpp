// The embedded browser host: the UI controller on its own, the host set-up
// with the browser stand-in (the handler on the top document and on each
// frame's document, and nothing left attached once the dialog is gone), and
// Wine's own WebBrowser in the same container, whose navigation events for
// a page on a loopback server reach the dialog's handlers.
#include <winsock2.h>
#include <windows.h>
#include <exdispid.h>

#include <gtest/gtest.h>

#include <string>

#include "base/ComPtr.h"
#include "base/Handle.h"
#include "integration/ControlTestDialog.h"
#include "integration/LoopbackHttpServer.h"
#include "integration/StandinClasses.h"
#include "controls/BrowserHost.h"
#include "controls/WebUIController.h"

namespace {

using testing_support::Narrow;

TEST(WebUIController, OneIdentityWhoseCountNeverFreesIt)
{
    CWebUIController controller;
    IUnknown* unknown = nullptr;
    IDispatch* dispatch = nullptr;
    IDocHostUIHandler* handler = nullptr;
    ASSERT_EQ(controller.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    ASSERT_EQ(controller.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    ASSERT_EQ(static_cast<IDocHostUIHandler*>(&controller)
                  ->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&handler)),
              S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(static_cast<IDocHostUIHandler*>(&controller)));
    EXPECT_EQ(dispatch, static_cast<IDispatch*>(static_cast<DWebBrowserEvents2*>(&controller)));
    void* other = &controller;
    EXPECT_EQ(controller.QueryInterface(IID_IOleClientSite, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    // Three references out, three back: the member stays usable at 0.
    EXPECT_EQ(unknown->Release(), 2u);
    EXPECT_EQ(dispatch->Release(), 1u);
    EXPECT_EQ(handler->Release(), 0u);
    EXPECT_EQ(controller.AddRef(), 1u);
    EXPECT_EQ(controller.Release(), 0u);
}

TEST(WebUIController, InvokeActsOnlyOnWellFormedNavigateComplete2)
{
    CWebUIController controller;
    VARIANT args[2];
    ::VariantInit(&args[0]);
    ::VariantInit(&args[1]);
    DISPPARAMS params = {args, nullptr, 2, 0};
    struct Case {
        const char* name;
        DISPID dispid;
        VARTYPE browserType;
        UINT count;
        bool nullParams;
        HRESULT expected;
    };
    const Case cases[] = {
        {"null parameters", DISPID_NAVIGATECOMPLETE2, VT_DISPATCH, 2, true, E_INVALIDARG},
        {"null parameters, other event", DISPID_BEFORENAVIGATE2, VT_DISPATCH, 2, true, E_INVALIDARG},
        {"one argument", DISPID_NAVIGATECOMPLETE2, VT_DISPATCH, 1, false, E_INVALIDARG},
        {"browser not a dispatch pointer", DISPID_NAVIGATECOMPLETE2, VT_UNKNOWN, 2, false, E_INVALIDARG},
        {"null browser object", DISPID_NAVIGATECOMPLETE2, VT_DISPATCH, 2, false, S_OK},
        {"other event", DISPID_DOCUMENTCOMPLETE, VT_EMPTY, 0, false, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        args[1].vt = c.browserType;
        args[1].pdispVal = nullptr;
        params.cArgs = c.count;
        EXPECT_EQ(controller.Invoke(c.dispid, IID_NULL, 0, DISPATCH_METHOD, c.nullParams ? nullptr : &params,
                                    nullptr, nullptr, nullptr),
                  c.expected);
    }

    DOCHOSTUIINFO info = {};
    info.dwFlags = 0x10;
    EXPECT_EQ(controller.GetHostInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, 0x10u) << "both flags on: nothing added";
    controller.Set3DBorder(false);
    controller.SetScrollBars(false);
    EXPECT_EQ(controller.GetHostInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, 0x10u | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO);
    EXPECT_EQ(controller.GetHostInfo(nullptr), S_OK);
}

// A dialog hosting the browser as the login and update dialogs do.
class HostDialog : public ControlTestDialog {
public:
    CWebUIController m_uiController;

    explicit HostDialog(std::wstring target)
    {
        onInit = [this, target = std::move(target)](ControlTestDialog&) {
            SetUpBrowserHost(m_browser, m_uiController, target);
        };
    }
};

class BrowserHostTest : public StandinTest {};

TEST_F(BrowserHostTest, HandlerOnEveryDocumentAndDetachedWhenTheDialogGoes)
{
    const std::wstring page = L"http://127.0.0.1:9/login.html";
    HostDialog dlg(page);
    ASSERT_TRUE(dlg.Create());
    ComPtr<IUnknown> browser = ComPtr<IUnknown>::FromBorrowed(dlg.m_browser.GetControlUnknown());
    ASSERT_TRUE(browser);
    EXPECT_TRUE(dlg.m_uiController.IsAttached());

    // Hidden at 0 x 0; "about:blank", the subscription, then the page.
    RECT rect = {};
    dlg.m_browser.GetWindowRect(&rect);
    EXPECT_EQ(rect.right - rect.left, 0);
    EXPECT_EQ(rect.bottom - rect.top, 0);
    std::vector<std::string> setup;
    for (const Json& entry : Standins().Journal(browser.Get())) {
        const std::string method = entry.GetString("method");
        if (method == "Navigate")
            setup.push_back("Navigate " + entry.Find("args")->Dump());
        else if (method == "Advise" && entry.GetString("iface") == "IConnectionPoint")
            setup.push_back("Advise");
    }
    EXPECT_EQ(setup, (std::vector<std::string>{"Advise", // the dialog's event sink, at creation
                                               R"(Navigate ["about:blank",null,null,null,null])", "Advise",
                                               "Navigate [\"" + Narrow(page) + "\",null,null,null,null]"}));

    // Undriven, the stand-in completes both navigations by itself.
    ASSERT_TRUE(
        ControlTestDialog::PumpUntil([&] { return dlg.CountEvents(L"DocumentComplete(" + page) > 0; }));
    Json frame = StandinClasses::Cmd("frame");
    frame.Set("url", "http://127.0.0.1:9/news.html");
    frame.Set("name", "news");
    ASSERT_TRUE(Standins().Command(browser.Get(), frame).GetBool("ok"));

    const Json state = Standins().Result(browser.Get(), StandinClasses::Cmd("state"));
    std::vector<Json> documents = {*state.Find("document")};
    for (const Json& f : state.Find("frames")->Items())
        documents.push_back(*f.Find("document"));
    ASSERT_EQ(documents.size(), 2u) << state.Dump();
    for (const Json& document : documents) {
        SCOPED_TRACE(document.GetString("url"));
        EXPECT_TRUE(document.GetBool("ui_handler")) << document.Dump();
        const long flags = static_cast<long>(document.GetNumber("host_flags"));
        EXPECT_EQ(flags & (DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO),
                  DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO);
    }
    // The handler's answers as the browser sees them.
    Json hostInfo = StandinClasses::Cmd("ui_handler");
    hostInfo.Set("method", "GetHostInfo");
    hostInfo.Set("frame", 1);
    hostInfo.Set("flags", 0x10);
    EXPECT_EQ(Standins().Result(browser.Get(), hostInfo).GetNumber("flags"), 0x1C);
    Json menu = StandinClasses::Cmd("ui_handler");
    menu.Set("method", "ShowContextMenu");
    EXPECT_EQ(Standins().Result(browser.Get(), menu).GetString("hr"), "0x00000000");
    Json external = StandinClasses::Cmd("ui_handler");
    external.Set("method", "GetExternal");
    const Json externalResult = Standins().Result(browser.Get(), external);
    EXPECT_EQ(externalResult.GetString("hr"), "0x80004001");
    EXPECT_FALSE(externalResult.GetBool("written", true));

    // The controller is detached before the browser closes.
    const double before = NextSeq(browser.Get());
    dlg.DestroyWindow();
    EXPECT_FALSE(dlg.m_uiController.IsAttached());
    std::vector<std::string> teardown;
    for (const Json& entry : Standins().Journal(browser.Get(), before)) {
        const std::string method = entry.GetString("method");
        if (method == "Unadvise" || method == "Close")
            teardown.push_back(method);
    }
    EXPECT_EQ(teardown, (std::vector<std::string>{"Unadvise", "Unadvise", "Close"}));
    // Once the browser is gone, nothing holds the controller any more.
    browser.Reset();
    EXPECT_EQ(dlg.m_uiController.AddRef(), 1u);
    EXPECT_EQ(dlg.m_uiController.Release(), 0u);
}

// The server registered for the WebBrowser class, as the prefix has it.
std::wstring RegisteredBrowserServer()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32",
                        0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    ::RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(key);
    return value;
}

// Without its HTML engine Wine's WebBrowser cannot make a document, so a
// navigation never completes: it fetches the page and reports a navigation
// error instead (even "about:blank" fails). The events it does fire reach
// the sink through the same container.
TEST(WineWebBrowser, NavigationEventsReachTheSink)
{
    std::wstring server = RegisteredBrowserServer();
    for (wchar_t& c : server)
        c = static_cast<wchar_t>(::towlower(c));
    if (server.find(L"ieframe") == std::wstring::npos)
        GTEST_SKIP() << "the prefix's WebBrowser is not Wine's: " << Narrow(server);

    ::OleInitialize(nullptr);
    {
        testing_support::LoopbackHttpServer page({{200, "<html><body>Login</body></html>"}});
        const std::wstring url = page.Url(L"/login.html");
        ControlTestDialog dlg;
        ASSERT_TRUE(dlg.Create());
        ASSERT_NE(dlg.m_browser.GetControlUnknown(), nullptr) << "Wine's WebBrowser was not created";
        // No player here: its placeholder stays, hidden, and nothing is bound.
        EXPECT_EQ(dlg.m_flash.m_hWnd, nullptr);
        const HWND placeholder = ::FindWindowExW(dlg.m_hWnd, nullptr, kOleControlPlaceholderClass, nullptr);
        EXPECT_TRUE(placeholder && !::IsWindowVisible(placeholder));

        dlg.m_browser.Navigate(url);
        const bool ended = ControlTestDialog::PumpUntil(
            [&] { return dlg.CountEvents(L"NavigateComplete2(") + dlg.CountEvents(L"NavigateError(") > 0; },
            std::chrono::seconds(40));
        std::wstring all;
        for (const std::wstring& e : dlg.events)
            all += e + L"\n";
        ASSERT_TRUE(ended) << Narrow(all);
        EXPECT_EQ(dlg.events.front(), L"BeforeNavigate2(" + url + L")") << Narrow(all);
        EXPECT_EQ(dlg.CountEvents(L"NavigateComplete2(" + url) +
                      dlg.CountEvents(L"NavigateError(" + url + L"|"),
                  1u)
            << Narrow(all);
        EXPECT_EQ(page.Requests(), 1);
        for (IDispatch* browser : dlg.browserObjects)
            EXPECT_NE(browser, nullptr);
        dlg.DestroyWindow();
    }
    ::OleUninitialize();
}

} // namespace
