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
#include "controls/BrowserControl.h"
#include "controls/BrowserHost.h"
#include "controls/WebUIController.h"

namespace {

using testing_support::Narrow;

// Each query hands out a counted pointer to one controller on the stack. The pointers must match
// fixed base sub-objects, and the count must fall to 0 and rise again without the object being
// deleted, since a stack object must not be freed by Release.
TEST(WebUIController, OneIdentityWhoseCountNeverFreesIt)
{
    CWebUIController controller;
    IUnknown* unknown = nullptr;
    IDispatch* dispatch = nullptr;
    IDocHostUIHandler* handler = nullptr;
    ASSERT_EQ(controller.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    ASSERT_EQ(controller.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    // This query enters through the IDocHostUIHandler base, so the call made by a holder of that
    // interface is covered as well as the one on the class itself.
    ASSERT_EQ(static_cast<IDocHostUIHandler*>(&controller)
                  ->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&handler)),
              S_OK);
    // Both bases lead to IUnknown, so a direct cast would be ambiguous. COM identity needs one
    // fixed choice, which is the IDocHostUIHandler side.
    EXPECT_EQ(unknown, static_cast<IUnknown*>(static_cast<IDocHostUIHandler*>(&controller)));
    EXPECT_EQ(dispatch, static_cast<IDispatch*>(static_cast<DWebBrowserEvents2*>(&controller)));
    // Starts non-null so that the null check below proves the refused query cleared the pointer.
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

// One argument block is reshaped for each row and passed to Invoke. Null parameters are refused
// whatever the event, while the argument count and type matter only for NavigateComplete2:
// DocumentComplete with no arguments still returns S_OK.
TEST(WebUIController, InvokeActsOnlyOnWellFormedNavigateComplete2)
{
    CWebUIController controller;
    // Automation passes arguments in reverse order, so args[1] is the event's first parameter, the
    // browser object, and args[0] is the address.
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
        // The pointer is null in each row, so only the type tag tells VT_UNKNOWN from VT_DISPATCH,
        // and no reference is left to release.
        args[1].pdispVal = nullptr;
        // The array keeps two elements even when the count says 1. The controller has to go by the
        // count and not read args[1] in that row.
        params.cArgs = c.count;
        EXPECT_EQ(controller.Invoke(c.dispid, IID_NULL, 0, DISPATCH_METHOD, c.nullParams ? nullptr : &params,
                                    nullptr, nullptr, nullptr),
                  c.expected);
    }

    DOCHOSTUIINFO info = {};
    // A bit set beforehand shows that GetHostInfo adds to the caller's flags and does not
    // overwrite them.
    info.dwFlags = 0x10;
    EXPECT_EQ(controller.GetHostInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, 0x10u) << "both flags on: nothing added";
    // The setters say what is wanted and the flags say what is not, so passing false is what adds
    // a flag.
    controller.Set3DBorder(false);
    controller.SetScrollBars(false);
    EXPECT_EQ(controller.GetHostInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, 0x10u | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO);
    EXPECT_EQ(controller.GetHostInfo(nullptr), S_OK);
}

// A dialog hosting the browser as the login and update dialogs do.
class HostDialog : public ControlTestDialog {
public:
    // As a member of the derived class it is destroyed before the base's browser control. The
    // browser must therefore have let go of it by then, which the teardown test checks after
    // DestroyWindow.
    CWebUIController m_uiController;

    explicit HostDialog(std::wstring target)
    {
        // The lambda keeps a pointer to this dialog, so the object must stay where it was built.
        // It has to be stored before Create, which returns with the controller already attached.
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
    // Advise is counted only on IConnectionPoint, because other OLE interfaces have a method of
    // the same name.
    for (const Json& entry : Standins().Journal(browser.Get())) {
        const std::string method = entry.GetString("method");
        if (method == "Navigate")
            setup.push_back("Navigate " + entry.Find("args")->Dump());
        else if (method == "Advise" && entry.GetString("iface") == "IConnectionPoint")
            setup.push_back("Advise");
    }
    // The controller's subscription must come before the page's Navigate, or the page's
    // NavigateComplete2 could fire with no controller listening.
    EXPECT_EQ(setup, (std::vector<std::string>{"Advise", // the dialog's event sink, at creation
                                               R"(Navigate ["about:blank",null,null,null,null])", "Advise",
                                               "Navigate [\"" + Narrow(page) + "\",null,null,null,null]"}));

    // Undriven, the stand-in completes both navigations by itself.
    ASSERT_TRUE(
        ControlTestDialog::PumpUntil([&] { return dlg.CountEvents(L"DocumentComplete(" + page) > 0; }));
    // The frame is added after the page has completed, so a handler found on its document must
    // have been set for the frame separately.
    Json frame = StandinClasses::Cmd("frame");
    frame.Set("url", "http://127.0.0.1:9/news.html");
    frame.Set("name", "news");
    ASSERT_TRUE(Standins().Command(browser.Get(), frame).GetBool("ok"));

    const Json state = Standins().Result(browser.Get(), StandinClasses::Cmd("state"));
    // The top document goes first and the frames' follow, so one loop checks them alike. The size
    // check below keeps the loop from passing with the frame absent.
    std::vector<Json> documents = {*state.Find("document")};
    for (const Json& f : state.Find("frames")->Items())
        documents.push_back(*f.Find("document"));
    ASSERT_EQ(documents.size(), 2u) << state.Dump();
    for (const Json& document : documents) {
        SCOPED_TRACE(document.GetString("url"));
        EXPECT_TRUE(document.GetBool("ui_handler")) << document.Dump();
        const long flags = static_cast<long>(document.GetNumber("host_flags"));
        // Only the two flags under test are compared; other bits may be set.
        EXPECT_EQ(flags & (DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO),
                  DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO);
    }
    // The handler's answers as the browser sees them.
    Json hostInfo = StandinClasses::Cmd("ui_handler");
    hostInfo.Set("method", "GetHostInfo");
    hostInfo.Set("frame", 1);
    hostInfo.Set("flags", 0x10);
    // The 0x10 sent in comes back with no-border (0x4) and no-scroll (0x8) added: 0x10 + 0x4 + 0x8
    // = 0x1C.
    EXPECT_EQ(Standins().Result(browser.Get(), hostInfo).GetNumber("flags"), 0x1C);
    Json menu = StandinClasses::Cmd("ui_handler");
    menu.Set("method", "ShowContextMenu");
    // S_OK tells the browser that the host has dealt with the menu, so it shows none of its own.
    EXPECT_EQ(Standins().Result(browser.Get(), menu).GetString("hr"), "0x00000000");
    Json external = StandinClasses::Cmd("ui_handler");
    external.Set("method", "GetExternal");
    const Json externalResult = Standins().Result(browser.Get(), external);
    // This is E_NOTIMPL: the host offers pages no object of its own as window.external.
    EXPECT_EQ(externalResult.GetString("hr"), "0x80004001");
    EXPECT_FALSE(externalResult.GetBool("written", true));

    // The controller is detached before the browser closes.
    const double before = NextSeq(browser.Get());
    // The sequence number taken just before limits the second journal reading to calls made from
    // here on.
    dlg.DestroyWindow();
    EXPECT_FALSE(dlg.m_uiController.IsAttached());
    std::vector<std::string> teardown;
    for (const Json& entry : Standins().Journal(browser.Get(), before)) {
        const std::string method = entry.GetString("method");
        if (method == "Unadvise" || method == "Close")
            teardown.push_back(method);
    }
    // The two Unadvise calls pair with the two Advise calls of the set-up, and both must come
    // before Close.
    EXPECT_EQ(teardown, (std::vector<std::string>{"Unadvise", "Unadvise", "Close"}));
    // Once the browser is gone, nothing holds the controller any more.
    browser.Reset();
    // AddRef returning 1 proves the count was 0, so no reference was left behind. The Release puts
    // it back.
    EXPECT_EQ(dlg.m_uiController.AddRef(), 1u);
    EXPECT_EQ(dlg.m_uiController.Release(), 0u);
}

TEST_F(BrowserHostTest, ScriptErrorsAreTakenByTheHostWithoutADialog)
{
    HostDialog dlg(L"http://127.0.0.1:9/login.html");
    ASSERT_TRUE(dlg.Create());
    // A borrowed pointer, used only while the dialog lives.
    IUnknown* browser = dlg.m_browser.GetControlUnknown();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(ControlTestDialog::PumpUntil([&] { return dlg.CountEvents(L"DocumentComplete(http") > 0; }));

    // OLECMDERR_E_NOTSUPPORTED, OLECMDERR_E_UNKNOWNGROUP
    const std::string notSupported = "0x80040100";
    // The two codes differ in meaning: the first says the group is known but the command is not,
    // the second that the group itself is unknown.
    const std::string unknownGroup = "0x80040104";
    struct Case {
        const char* name;
        const char* via;
        const char* group;
        int command;
        std::string hr;
        bool suppressed;
        std::string statusHr;
        double statusFlags;
    };
    // For a known group QueryStatus succeeds even when the command is unknown and reports flags of
    // 0. Only an unknown group makes the status call itself fail.
    const Case cases[] = {
        {"asked by QueryInterface", "query_interface", "doc_host", 40, "0x00000000", true, "0x00000000",
         OLECMDF_SUPPORTED | OLECMDF_ENABLED},
        {"asked through QueryService", "query_service", "doc_host", 40, "0x00000000", true, "0x00000000",
         OLECMDF_SUPPORTED | OLECMDF_ENABLED},
        {"another command of the group", "any", "doc_host", 41, notSupported, false, "0x00000000", 0},
        {"another group", "any", "other", 40, unknownGroup, false, unknownGroup, 0},
        {"the standard group (null)", "any", "none", 40, notSupported, false, "0x00000000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json command = StandinClasses::Cmd("script_error");
        command.Set("via", c.via);
        command.Set("group", c.group);
        command.Set("command", c.command);
        const Json reply = Standins().Result(browser, command);
        ASSERT_TRUE(reply.IsObject()) << reply.Dump();
        EXPECT_FALSE(reply.Find("found")->IsNull()) << reply.Dump();
        EXPECT_EQ(reply.GetString("hr"), c.hr) << reply.Dump();
        EXPECT_EQ(reply.GetBool("suppressed"), c.suppressed) << reply.Dump();
        // The browser falls back to its own error dialog exactly when the host's Exec did not
        // succeed.
        EXPECT_EQ(reply.GetBool("dialog"), c.hr != "0x00000000") << reply.Dump();
        EXPECT_EQ(reply.GetString("status_hr"), c.statusHr) << reply.Dump();
        EXPECT_EQ(reply.GetNumber("status_flags"), c.statusFlags) << reply.Dump();
        if (c.suppressed) {
            // A true value in the out argument lets the page's scripts go on running after the
            // error.
            EXPECT_EQ(reply.GetNumber("out_vt"), VT_BOOL);
            EXPECT_TRUE(reply.GetBool("out"));
        }
    }

    // The player's site has the same command target, knowing no command: a
    // player's own requests keep their defaults.
    ComPtr<IOleCommandTarget> playerTarget;
    IUnknown* player = dlg.m_flash.GetControlUnknown();
    ASSERT_TRUE(player);
    ComPtr<IOleObject> playerObject;
    ASSERT_EQ(player->QueryInterface(IID_IOleObject, playerObject.PutVoid()), S_OK);
    ComPtr<IOleClientSite> playerSite;
    // The site is fetched from the control, so the test talks to the same object the player would
    // ask.
    ASSERT_EQ(playerObject->GetClientSite(playerSite.Put()), S_OK);
    ASSERT_EQ(playerSite->QueryInterface(IID_IOleCommandTarget, playerTarget.PutVoid()), S_OK);
    VARIANT out;
    ::VariantInit(&out);
    // The browser's site accepts this same group and command, so the answer depends on the
    // control's wrapper and not on the shared site.
    EXPECT_EQ(playerTarget->Exec(&CBrowserControl::DocHostCommandGroup(), 40, 0, nullptr, &out),
              OLECMDERR_E_UNKNOWNGROUP);
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_EQ(playerTarget->Exec(nullptr, 40, 0, nullptr, &out), OLECMDERR_E_NOTSUPPORTED);
    // The flags start at 7 so that reading 0 afterwards proves QueryStatus wrote them.
    OLECMD status = {40, 7};
    EXPECT_EQ(playerTarget->QueryStatus(nullptr, 1, &status, nullptr), S_OK);
    EXPECT_EQ(status.cmdf, 0u);
    EXPECT_EQ(playerTarget->QueryStatus(nullptr, 1, nullptr, nullptr), E_POINTER);
    // One COM identity: the command target is the site.
    ComPtr<IUnknown> viaTarget;
    ComPtr<IUnknown> viaSite;
    playerTarget->QueryInterface(IID_IUnknown, viaTarget.PutVoid());
    playerSite->QueryInterface(IID_IUnknown, viaSite.PutVoid());
    // COM compares objects by their IUnknown pointer, so both routes must give the same one.
    EXPECT_EQ(viaTarget.Get(), viaSite.Get());

    // Once the dialog is gone the site no longer asks the wrapper.
    ComPtr<IOleObject> browserObject;
    ASSERT_EQ(browser->QueryInterface(IID_IOleObject, browserObject.PutVoid()), S_OK);
    ComPtr<IOleClientSite> browserSite;
    ASSERT_EQ(browserObject->GetClientSite(browserSite.Put()), S_OK);
    ComPtr<IOleCommandTarget> browserTarget;
    ASSERT_EQ(browserSite->QueryInterface(IID_IOleCommandTarget, browserTarget.PutVoid()), S_OK);
    // browserTarget holds its own reference, so the site outlives the dialog and can still be
    // called. The command that succeeded before must now be refused.
    dlg.DestroyWindow();
    EXPECT_EQ(browserTarget->Exec(&CBrowserControl::DocHostCommandGroup(), 40, 0, nullptr, &out),
              OLECMDERR_E_UNKNOWNGROUP);
}

// The server registered for the WebBrowser class, as the prefix has it.
std::wstring RegisteredBrowserServer()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32",
                        0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    wchar_t value[MAX_PATH] = {};
    // The size is in bytes and leaves out the last character. A registry string may be stored
    // without its terminator, and the zero left there still ends it.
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
    // An empty result, from a missing key, skips the test too. Skipping returns before
    // OleInitialize, so no matching OleUninitialize is owed.
    if (server.find(L"ieframe") == std::wstring::npos)
        GTEST_SKIP() << "the prefix's WebBrowser is not Wine's: " << Narrow(server);

    ::OleInitialize(nullptr);
    {
        // The inner block destroys the dialog and then the server before OleUninitialize runs, so
        // no COM object is released after OLE has shut down.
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
        // Events arrive through this thread's message loop, so the wait has to pump messages.
        // Either ending is accepted, and the time limit stops a silent browser from hanging the
        // test.
        const bool ended = ControlTestDialog::PumpUntil(
            [&] { return dlg.CountEvents(L"NavigateComplete2(") + dlg.CountEvents(L"NavigateError(") > 0; },
            std::chrono::seconds(40));
        std::wstring all;
        for (const std::wstring& e : dlg.events)
            all += e + L"\n";
        ASSERT_TRUE(ended) << Narrow(all);
        // Being first in the list also shows that no other event reached the sink before this
        // navigation.
        EXPECT_EQ(dlg.events.front(), L"BeforeNavigate2(" + url + L")") << Narrow(all);
        // An error entry carries more text after the bar, so only its beginning is matched. The
        // sum of 1 means the navigation ended once, in one way or the other.
        EXPECT_EQ(dlg.CountEvents(L"NavigateComplete2(" + url) +
                      dlg.CountEvents(L"NavigateError(" + url + L"|"),
                  1u)
            << Narrow(all);
        EXPECT_EQ(page.Requests(), 1);
        for (IDispatch* browser : dlg.browserObjects)
            EXPECT_NE(browser, nullptr);
        // The window is destroyed explicitly while OLE is still initialized, before the dialog
        // object goes out of scope.
        dlg.DestroyWindow();
    }
    ::OleUninitialize();
}

} // namespace
