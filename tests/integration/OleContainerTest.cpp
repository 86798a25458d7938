// The framework's ActiveX container with the stand-in controls: controls in
// place of template placeholders, their initial properties, moves, event
// sinks with typed arguments, dispatch calls and their error, and the
// tear-down that leaves no call to a destroyed dialog.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/ComPtr.h"
#include "framework/DispatchException.h"
#include "controls/MovieCalls.h"
#include "controls/MovieRequest.h"
#include "integration/ControlTestDialog.h"
#include "integration/StandinClasses.h"

namespace {

using Dlg = ControlTestDialog;

std::string Utf8(const std::wstring& text)
{
    return testing_support::Narrow(text);
}

Json FireFlashCall(StandinClasses& s, IUnknown* flash, const std::wstring& request)
{
    Json command = StandinClasses::Cmd("flashcall");
    command.Set("request", Utf8(request));
    return s.Result(flash, command);
}

ComPtr<IUnknown> Hold(IUnknown* control)
{
    return ComPtr<IUnknown>::FromBorrowed(control);
}

// Adds nothing to StandinTest but a suite name of its own.
class OleContainerTest : public StandinTest {};

TEST_F(OleContainerTest, ControlsTakeThePlaceOfTheirPlaceholders)
{
    // The two arguments are the visibility styles of the player's and the browser's placeholders;
    // the checks below expect each control to have taken over its own.
    Dlg dlg(Dlg::Template(WS_VISIBLE, 0)); // the browser's placeholder is hidden
    ASSERT_TRUE(dlg.Create());
    ASSERT_NE(dlg.m_flash.m_hWnd, nullptr);
    ASSERT_NE(dlg.m_browser.m_hWnd, nullptr);

    // Found by identifier, like any child; no placeholder left.
    EXPECT_EQ(dlg.GetDlgItem(Dlg::kFlashId), dlg.m_flash.m_hWnd);
    EXPECT_EQ(dlg.GetDlgItem(Dlg::kBrowserId), dlg.m_browser.m_hWnd);
    EXPECT_EQ(::FindWindowExW(dlg.m_hWnd, nullptr, kOleControlPlaceholderClass, nullptr), nullptr);
    EXPECT_NE(dlg.m_flash.GetStyle() & WS_VISIBLE, 0u);
    EXPECT_EQ(dlg.m_browser.GetStyle() & WS_VISIBLE, 0u);
    EXPECT_NE(dlg.m_flash.GetStyle() & WS_TABSTOP, 0u);

    // The template's rectangle, in dialog units.
    RECT expected = {10, 10, 130, 90};
    ::MapDialogRect(dlg.m_hWnd, &expected);
    RECT actual = {};
    // GetWindowRect answers in screen coordinates. Both corners are then mapped to the dialog's
    // client area, where the converted template rectangle lies.
    dlg.m_flash.GetWindowRect(&actual);
    ::MapWindowPoints(nullptr, dlg.m_hWnd, reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_TRUE(::EqualRect(&expected, &actual))
        << actual.left << "," << actual.top << "," << actual.right << "," << actual.bottom;

    // The stored properties, put before the control was activated.
    IUnknown* flash = dlg.m_flash.GetControlUnknown();
    const Json state = Standins().Result(flash, StandinClasses::Cmd("state"));
    const Json* properties = state.Find("properties");
    ASSERT_NE(properties, nullptr) << state.Dump();
    const std::pair<const char*, const char*> stored[] = {
        {"Movie", ""},        {"WMode", "Window"},        {"Quality2", "High"},
        {"Scale", "ShowAll"}, {"AllowNetworking", "all"}, {"AllowFullScreen", "false"}};
    // The fallback "(missing)" tells a property that was never put from Movie, whose stored value
    // is an empty string.
    for (const auto& [name, value] : stored)
        EXPECT_EQ(properties->GetString(name, "(missing)"), value) << name << " in " << properties->Dump();

    // A value of -1 means the call was not seen. For the site and the property puts only the first
    // call counts, since either may be made again later.
    double siteSet = -1, initNew = -1, firstPut = -1, doVerb = -1;
    for (const Json& entry : Standins().Journal(flash)) {
        const std::string method = entry.GetString("method");
        const double seq = entry.GetNumber("seq");
        if (method == "SetClientSite" && siteSet < 0)
            siteSet = seq;
        else if (method == "InitNew")
            initNew = seq;
        else if (entry.GetString("kind") == "propput" && firstPut < 0)
            firstPut = seq;
        else if (method == "DoVerb") {
            doVerb = seq;
            EXPECT_EQ(entry.Find("args")->Items().at(0).AsNumber(), OLEIVERB_INPLACEACTIVATE);
        }
    }
    EXPECT_GT(siteSet, 0);
    // The chain is InitNew, then the first property put, then the activating verb. As InitNew must
    // be above 0, these comparisons also fail when one of the later two never came.
    EXPECT_LT(initNew, firstPut);
    EXPECT_GT(initNew, 0);
    EXPECT_LT(firstPut, doVerb);

    // Moves go through the control, which moves its own window.
    const double beforeMove = NextSeq(flash);
    dlg.m_flash.MoveWindow(5, 6, 70, 40);
    dlg.m_flash.GetWindowRect(&actual);
    ::MapWindowPoints(nullptr, dlg.m_hWnd, reinterpret_cast<POINT*>(&actual), 2);
    // MoveWindow takes a position and a size: 5 + 70 gives the right edge 75, and 6 + 40 the
    // bottom edge 46.
    const RECT moved = {5, 6, 75, 46};
    EXPECT_TRUE(::EqualRect(&moved, &actual));
    // Counting from the number taken before the move leaves out calls made while the control was
    // created. One move must give exactly one call.
    EXPECT_EQ(Calls(flash, "SetObjectRects", "", beforeMove).size(), 1u);
}

TEST_F(OleContainerTest, DestroyingTheDialogClosesItsControls)
{
    auto dlg = std::make_unique<Dlg>();
    ASSERT_TRUE(dlg->Create());
    ComPtr<IUnknown> flash = Hold(dlg->m_flash.GetControlUnknown());
    ASSERT_TRUE(flash);
    // One sink is connected beforehand; without this check, finding none at the end would prove
    // nothing.
    ASSERT_EQ(Standins().Result(flash.Get(), StandinClasses::Cmd("state")).GetNumber("sinks"), 1);
    const double before = NextSeq(flash.Get());

    dlg->DestroyWindow();
    EXPECT_EQ(dlg->m_flash.m_hWnd, nullptr);
    EXPECT_EQ(dlg->m_flash.GetControlUnknown(), nullptr);

    // Sink first, then the control closed and its site taken away.
    std::vector<std::string> order;
    // Starting at the number noted before the tear-down skips the SetClientSite that gave the
    // control its site.
    for (const Json& entry : Standins().Journal(flash.Get(), before)) {
        const std::string method = entry.GetString("method");
        if (method == "Unadvise" || method == "Close" || method == "SetClientSite")
            order.push_back(method + (entry.Find("args")->Items().at(0).IsNull() ? "(null)" : ""));
    }
    // The sink goes first, so that an event raised while the control closes cannot reach the
    // dialog being destroyed.
    EXPECT_EQ(order, (std::vector<std::string>{"Unadvise", "Close", "SetClientSite(null)"}));

    // An event after that reaches nobody, even with the object gone.
    dlg.reset();
    // The held reference keeps the player usable here, although the dialog and its wrappers no
    // longer exist.
    const Json fired = FireFlashCall(Standins(), flash.Get(), BuildMovieRequest(L"WindowReturn"));
    EXPECT_EQ(fired.Find("sinks")->Size(), 0u) << fired.Dump();
}

TEST_F(OleContainerTest, ClientCallsReachTheControlByDispatchId)
{
    Dlg dlg;
    ASSERT_TRUE(dlg.Create());
    IUnknown* flash = dlg.m_flash.GetControlUnknown();
    IUnknown* browser = dlg.m_browser.GetControlUnknown();
    Json publish = StandinClasses::Cmd("publish");
    publish.Set("name", "Ping");
    publish.Set("reply", "<string>pong</string>");
    Standins().Command(flash, publish);
    // The argument holds characters that are special in XML; the CallFunction case expects them as
    // a&lt;b&gt;&amp;c inside the request.
    const std::wstring ping = BuildMovieRequest(L"Ping", L"a<b>&c");

    // The call is stored as a function so that the journal position can be taken just before it
    // runs. The args are the JSON text of the recorded argument list, compared character by
    // character.
    struct Case {
        const char* name;
        std::function<void()> call;
        IUnknown* control;
        double dispid;
        const char* kind;
        std::string args;
    };
    // Filled by the lambdas as the loop runs them, so they can be checked only after it.
    std::wstring reply, version;
    // A property put records its new value as the single argument. Navigate is given just the
    // address, and its four other arguments are recorded as null.
    const Case cases[] = {
        {"LoadMovie", [&] { dlg.m_flash.LoadMovie(0, L"http://127.0.0.1/game.swf"); }, flash, 142, "method",
         R"([0,"http://127.0.0.1/game.swf"])"},
        {"SetVariable", [&] { dlg.m_flash.SetVariable(L"$AllowScriptAccess", L"*"); }, flash, 151, "method",
         R"(["$AllowScriptAccess","*"])"},
        {"GetVariable", [&] { version = GetPlayerVersion(dlg.m_flash); }, flash, 152, "method",
         R"(["$version"])"},
        {"CallFunction", [&] { reply = InvokeMovie(dlg.m_flash, ping); }, flash, 198, "method",
         "[\"<invoke name=\\\"Ping\\\" returntype=\\\"xml\\\"><arguments><string>a&lt;b&gt;&amp;c</string>"
         "</arguments></invoke>\"]"},
        {"BackgroundColor", [&] { dlg.m_flash.SetBackgroundColor(0); }, flash, 123, "propput", "[0]"},
        {"BGColor", [&] { dlg.m_flash.SetBGColor(L"000000"); }, flash, 140, "propput", R"(["000000"])"},
        {"WMode", [&] { dlg.m_flash.SetWMode(L"Direct"); }, flash, 133, "propput", R"(["Direct"])"},
        {"Navigate", [&] { dlg.m_browser.Navigate(L"about:blank"); }, browser, 104, "method",
         R"(["about:blank",null,null,null,null])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double since = NextSeq(c.control);
        ASSERT_NO_THROW(c.call());
        std::vector<Json> invokes = Calls(c.control, c.name, "IDispatch", since);
        // Exactly one call: a second would be a duplicate, and with none there would be no element
        // to inspect below.
        ASSERT_EQ(invokes.size(), 1u);
        EXPECT_EQ(invokes[0].GetNumber("dispid"), c.dispid);
        EXPECT_EQ(invokes[0].GetString("kind"), c.kind);
        EXPECT_EQ(invokes[0].Find("args")->Dump(), c.args);
    }
    EXPECT_EQ(reply, L"<string>pong</string>");
    EXPECT_EQ(version, L"WIN 10,3,181,14");
}

TEST_F(OleContainerTest, FailedCallsRaiseTheDispatchError)
{
    Dlg dlg;
    ASSERT_TRUE(dlg.Create());
    try {
        // Nothing has published this name in the player, so the failure has to come back as an
        // exception and not as an empty reply.
        CallMovieFunction(dlg.m_flash, L"NotPublished");
        ADD_FAILURE() << "no dispatch error";
    } catch (const CDispatchException& error) {
        EXPECT_TRUE(FAILED(error.m_hr));
        EXPECT_EQ(error.m_strDescription, L"Error calling method on NPObject.");
    }

    // A player that cannot tell its version reads as no version at all.
    Json noVersion = StandinClasses::Cmd("set_version");
    // A null version makes the query fail inside the player; GetPlayerVersion must turn that into
    // an empty string and let no exception out.
    noVersion.Set("version", nullptr);
    Standins().Command(dlg.m_flash.GetControlUnknown(), noVersion);
    EXPECT_EQ(GetPlayerVersion(dlg.m_flash), L"");

    // An unbound wrapper has nothing to call.
    CShockwaveFlash unbound;
    // No control was ever created for this wrapper, and the call must end in the same exception
    // type as a failed dispatch.
    EXPECT_THROW(unbound.LoadMovie(0, L"x"), CDispatchException);
}

TEST_F(OleContainerTest, EventsReachTheirHandlersWithTypedArguments)
{
    Dlg dlg;
    ASSERT_TRUE(dlg.Create());
    IUnknown* flash = dlg.m_flash.GetControlUnknown();
    IUnknown* browser = dlg.m_browser.GetControlUnknown();

    Json fs = StandinClasses::Cmd("fscommand");
    fs.Set("command", "AddUserData");
    fs.Set("args", "a|b <c>");
    Standins().Command(flash, fs);
    FireFlashCall(Standins(), flash, BuildMovieRequest(L"SetVerText", L"1.0"));
    // In the first entry the bar after AddUserData is the record's own separator; the second bar
    // belongs to the argument, which must arrive unchanged. The order is that of the two events.
    EXPECT_EQ(dlg.events, (std::vector<std::wstring>{
                              L"FSCommand(AddUserData|a|b <c>)",
                              L"FlashCall(" + BuildMovieRequest(L"SetVerText", L"1.0") + L")",
                          }));

    // BeforeNavigate2's Cancel is written back: the handler cancels app: addresses.
    Json manual = StandinClasses::Cmd("set");
    // With automatic completion off, a navigation stays pending until the "complete" command
    // below, so its events can be checked apart.
    manual.Set("auto_complete", false);
    Standins().Command(browser, manual);
    // Only an address that begins with app: sets the flag; for others the handler leaves it as it
    // came.
    dlg.onBeforeNavigate2 = [](const std::wstring& url, VARIANT_BOOL* cancel) {
        if (url.rfind(L"app:", 0) == 0)
            *cancel = VARIANT_TRUE;
    };
    for (const auto& [url, cancelled] : {std::pair<const char*, bool>{"app://loadgame/x", true},
                                         std::pair<const char*, bool>{"http://127.0.0.1/a", false}}) {
        SCOPED_TRACE(url);
        Json navigate = StandinClasses::Cmd("navigate");
        navigate.Set("url", url);
        const Json result = Standins().Result(browser, navigate);
        // The fallback is the opposite of what is expected, so a result without the field fails in
        // both cases.
        EXPECT_EQ(result.GetBool("cancelled", !cancelled), cancelled) << result.Dump();
    }
    // Drops what the two navigations recorded, leaving just the events of the completion to
    // compare.
    dlg.events.clear();
    dlg.browserObjects.clear();
    const Json completed = Standins().Command(browser, StandinClasses::Cmd("complete"));
    EXPECT_TRUE(completed.GetBool("ok")) << completed.Dump();
    // The cancelled app: address must not complete; both events name the second address, in this
    // order.
    EXPECT_EQ(dlg.events, (std::vector<std::wstring>{L"NavigateComplete2(http://127.0.0.1/a)",
                                                     L"DocumentComplete(http://127.0.0.1/a)"}));
    // One object is recorded for each of the two completion events. The size is asserted first
    // because an element is read next.
    ASSERT_EQ(dlg.browserObjects.size(), 2u);
    EXPECT_NE(dlg.browserObjects[0], nullptr);

    // A dispatch error escaping a handler goes back to the control, not further.
    dlg.onFlashCall = [&](const std::wstring&) { CallMovieFunction(dlg.m_flash, L"NotPublished"); };
    const Json fired = FireFlashCall(Standins(), flash, BuildMovieRequest(L"IsDesktop"));
    ASSERT_EQ(fired.Find("sinks")->Size(), 1u) << fired.Dump();
    // The handler's C++ exception must not cross the COM call, so the sink returns it as an
    // HRESULT: 0x80020009 is DISP_E_EXCEPTION.
    EXPECT_EQ(fired.Find("sinks")->Items()[0].AsString(), "0x80020009");
}

} // namespace
