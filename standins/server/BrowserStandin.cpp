/*
 * Imitates the web browser control: it answers the host's calls, fires the navigation events and
 * draws a simple picture of its state. A navigation first asks the host through BeforeNavigate2,
 * then waits in m_pending until a posted message or the driver's "complete" command finishes it,
 * which replaces the document or loads the frame and fires the completion events. Host calls enter
 * through Perform and driver commands through RunKindCommand, and both use the same navigation
 * steps. Events are written to the journal with the sinks' results, so a command can return what
 * it caused. Hosts may call back or close the control from inside an event, so list entries are
 * copied and references held around such calls.
 */
#include "BrowserStandin.h"

#include <exdispid.h>
#include <mshtmhst.h>

#include "Convert.h"
#include "ScriptError.h"

namespace {

constexpr UINT kCompleteNavigation = WM_APP + 16; // wParam: navigation id

const COLORREF kPageWhite = RGB(255, 255, 255);
const COLORREF kHeaderBlue = RGB(0, 70, 160);
const COLORREF kScrollGrey = RGB(212, 208, 200);
const COLORREF kThumbGrey = RGB(150, 150, 150);
const COLORREF kMenuGrey = RGB(236, 236, 236);

// The caller owns the string and must clear the variant. The length is passed explicitly, so empty
// text gives an empty string and not a null one.
VARIANT StringVariant(const std::wstring& text)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(text.data(), UINT(text.size()));
    return v;
}

// Wraps a pointer without copying: the target must outlive the event call, and whoever owns the
// target clears it.
VARIANT RefVariant(VARIANT* target)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&v) = target;
    return v;
}

Json HrList(const std::vector<HRESULT>& results)
{
    Json list = Json::MakeArray();
    for (HRESULT hr : results)
        list.Push(HrText(hr));
    return list;
}

// The leading :: in the body is needed because this function hides the Win32 one of the same name
// inside the namespace.
void FillRect(HDC dc, const RECT& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    ::FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// A negative height asks GDI for the character height without internal leading. The caller deletes
// the font, after selecting it out of the device context.
HFONT MakeFont(int height, int weight)
{
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

} // namespace

BrowserStandin::BrowserStandin() : StandinControl("browser", CLSID_StandinBrowser, DIID_DWebBrowserEvents2) {}

BrowserStandin::~BrowserStandin()
{
    ReleaseDocuments();
}

// One pointer serves all four identifiers because these interfaces derive from each other in a
// single line, from IDispatch up to IWebBrowser2. No reference is added here.
void* BrowserStandin::KindInterface(REFIID riid)
{
    if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IWebBrowser) ||
        IsEqualIID(riid, IID_IWebBrowserApp) || IsEqualIID(riid, IID_IWebBrowser2))
        return static_cast<IWebBrowser2*>(this);
    return nullptr;
}

// Detaches each object before releasing it, because a host that fetched the document may still
// hold a reference and keep it alive. The list and the pointer are reset, so the destructor can
// run this again after OnClose.
void BrowserStandin::ReleaseDocuments()
{
    for (StandinFrame* frame : m_frames) {
        frame->Detach();
        frame->Release();
    }
    m_frames.clear();
    if (m_document) {
        m_document->Detach();
        m_document->Release();
        m_document = nullptr;
    }
}

void BrowserStandin::OnClose()
{
    // The host's UI handler may not outlive its window: forget it now.
    m_pending.clear();
    ReleaseDocuments();
}

// Frames count from 1, as 0 means the page itself. With two frames, 2 gives m_frames[1], while 0
// and 3 give null.
StandinFrame* BrowserStandin::Frame(int frame)
{
    if (frame < 1 || size_t(frame) > m_frames.size())
        return nullptr;
    return m_frames[size_t(frame) - 1];
}

// Returns a borrowed pointer, null when there is no page, no such frame or no document in it.
// Callers that go on to call the host add their own reference.
StandinDocument* BrowserStandin::DocumentOf(int frame)
{
    if (frame == 0)
        return m_document;
    StandinFrame* f = Frame(frame);
    return f ? f->Document() : nullptr;
}

// Gives the browser object that an event names as its source: this control for the page, the
// frame's own object for a frame. No reference is added.
IDispatch* BrowserStandin::EventTarget(int frame)
{
    if (frame == 0)
        return static_cast<IWebBrowser2*>(this);
    StandinFrame* f = Frame(frame);
    return f ? static_cast<IWebBrowser2*>(f) : nullptr;
}

// ---- navigation ------------------------------------------------------------

bool BrowserStandin::BeginNavigation(const std::wstring& url, int frame, const Json& options, Json& report)
{
    // The result is true when the host cancelled. The variants declared here are the storage that
    // the event arguments point to, so they have to live until FireEvent has returned.
    VARIANT address = StringVariant(url);
    VARIANT flags;
    VariantInit(&flags);
    V_VT(&flags) = VT_I4;
    V_I4(&flags) = LONG(options.GetNumber("flags", 0));
    VARIANT target = StringVariant(Wide(options.GetString("target")));
    VARIANT postData;
    VariantInit(&postData);
    VARIANT headers = StringVariant(Wide(options.GetString("headers")));
    VARIANT_BOOL cancel = VARIANT_FALSE;

    // Event arguments are stored last first: element 6 is the browser object, 5 the address, and
    // element 0 the cancel flag.
    VARIANTARG args[7];
    for (auto& arg : args)
        VariantInit(&arg);
    V_VT(&args[6]) = VT_DISPATCH;
    // Borrowed for the length of the call. The args array is not cleared afterwards, so this
    // pointer must not get a reference of its own.
    V_DISPATCH(&args[6]) = EventTarget(frame);
    args[5] = RefVariant(&address);
    args[4] = RefVariant(&flags);
    args[3] = RefVariant(&target);
    args[2] = RefVariant(&postData);
    args[1] = RefVariant(&headers);
    V_VT(&args[0]) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&args[0]) = &cancel;

    Json eventArgs = Json::MakeArray();
    eventArgs.Push(Utf8(url));
    eventArgs.Push(frame);
    // The entry is opened before the event fires and committed after it, because the sinks'
    // results and the cancel flag are known only then.
    Json& entry = TheJournal().Begin(Object(), "event", "BeforeNavigate2", eventArgs);
    std::vector<HRESULT> results = FireEvent(DISPID_BEFORENAVIGATE2, args, 7);
    // Any nonzero value cancels, so a sink that writes 1 instead of VARIANT_TRUE (-1) is
    // understood too.
    bool cancelled = cancel != VARIANT_FALSE;
    entry.Set("sinks", HrList(results));
    entry.Set("cancelled", cancelled);
    TheJournal().Commit();

    // Clears the storage and not the references to it. What a sink wrote into the address is
    // dropped here; the navigation goes on with the url passed in.
    VariantClear(&address);
    VariantClear(&target);
    VariantClear(&headers);
    VariantClear(&postData);

    report.Set("cancelled", cancelled);
    report.Set("sinks", HrList(results));
    if (cancelled)
        return true;

    // A negative m_autoComplete follows Driven(), while 0 and 1 are fixed choices. With 0, an
    // ordinary page waits for the "complete" command, but about:blank still completes by itself.
    bool automatic = (m_autoComplete < 0 ? !Driven() : m_autoComplete != 0) || url == L"about:blank";
    Navigation navigation{m_nextNavigation++, url, automatic, frame};
    m_pending.push_back(navigation);
    report.Set("navigation", (unsigned long)navigation.id);
    report.Set("automatic", automatic);
    // Completion goes through a message and not a direct call, so the host's Navigate call can
    // return before the completion events fire. The entry is already in m_pending, so Busy is true
    // in between.
    if (automatic)
        Post(kCompleteNavigation, navigation.id, 0);
    Redraw();
    return false;
}

Json BrowserStandin::FireNewWindow(const Json& command, Json& report)
{
    // What a page's window.open makes the browser ask: NewWindow3 with the
    // address (and the page that asked), or the older NewWindow2 with none.
    const bool third = command.GetNumber("version", 3) != 2;
    const std::wstring url = Wide(command.GetString("url"));
    // Without an explicit context, the current page counts as the one that asked.
    const std::wstring context = command.Has("context") ? Wide(command.GetString("context")) : m_location;
    IDispatch* newBrowser = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;

    VARIANTARG args[5];
    for (auto& arg : args)
        VariantInit(&arg);
    // Both events share the array. NewWindow3 starts at args[4] and runs down to the url in
    // args[0]; NewWindow2 uses only args[1] for the browser and args[0] for the cancel flag.
    const UINT count = third ? 5 : 2;
    VARIANTARG* first = args + (count - 1); // the event's first parameter is the last element
    V_VT(first) = VT_DISPATCH | VT_BYREF;
    V_DISPATCHREF(first) = &newBrowser;
    V_VT(first - 1) = VT_BOOL | VT_BYREF;
    V_BOOLREF(first - 1) = &cancel;
    if (third) {
        V_VT(&args[2]) = VT_UI4;
        V_UI4(&args[2]) = ULONG(command.GetNumber("flags", 0));
        args[1] = StringVariant(context);
        args[0] = StringVariant(url);
    }

    Json eventArgs = Json::MakeArray();
    if (third) {
        eventArgs.Push(Utf8(url));
        eventArgs.Push(Utf8(context));
    }
    const char* name = third ? "NewWindow3" : "NewWindow2";
    Json& entry = TheJournal().Begin(Object(), "event", name, eventArgs);
    std::vector<HRESULT> results = FireEvent(third ? DISPID_NEWWINDOW3 : DISPID_NEWWINDOW2, args, count);
    const bool cancelled = cancel != VARIANT_FALSE;
    entry.Set("sinks", HrList(results));
    entry.Set("cancelled", cancelled);
    TheJournal().Commit();
    // Frees the two strings of NewWindow3. The by-reference entries own nothing, which is why an
    // offered browser is released separately below.
    for (auto& arg : args)
        VariantClear(&arg);
    // A window the host offered in its place is not used: nothing opens.
    report.Set("offered_browser", newBrowser != nullptr);
    if (newBrowser)
        newBrowser->Release();
    report.Set("event", name);
    report.Set("cancelled", cancelled);
    return HrList(results);
}

// Fires an event that has only a source and an address and cannot be cancelled. The name is used
// for the journal alone, so callers must pass the one that belongs to the identifier.
Json BrowserStandin::FireNavigationEvent(DISPID dispid, const char* name, int frame, const std::wstring& url)
{
    VARIANT address = StringVariant(url);
    VARIANTARG args[2];
    VariantInit(&args[1]);
    V_VT(&args[1]) = VT_DISPATCH;
    V_DISPATCH(&args[1]) = EventTarget(frame);
    args[0] = RefVariant(&address);

    Json eventArgs = Json::MakeArray();
    eventArgs.Push(Utf8(url));
    eventArgs.Push(frame);
    Json& entry = TheJournal().Begin(Object(), "event", name, eventArgs);
    std::vector<HRESULT> results = FireEvent(dispid, args, 2);
    entry.Set("sinks", HrList(results));
    TheJournal().Commit();
    VariantClear(&address);
    return HrList(results);
}

// Expects a navigation that is no longer in m_pending, passed as a copy: a host that navigates or
// stops inside an event changes that list. The document is replaced before the events fire, so a
// host that asks for it in NavigateComplete2 gets the new page.
void BrowserStandin::CompleteNavigation(const Navigation& navigation, bool documentComplete, Json& report)
{
    AddRef(); // the host may close the page from inside an event
    if (navigation.frame == 0) {
        // A new page: new document, no frames yet.
        ReleaseDocuments();
        m_location = navigation.url;
        m_document = new StandinDocument(SharedJournal(), "document", navigation.url);
        // The listener captures this without a reference. The document is dropped only through
        // ReleaseDocuments, which detaches it first.
        m_document->SetChangeListener([this] { Redraw(); });
        m_menuShown = false;
    } else if (StandinFrame* frame = Frame(navigation.frame)) {
        frame->Load(navigation.url);
    }
    report.Set("url", Utf8(navigation.url));
    report.Set("frame", navigation.frame);
    report.Set("navigate_complete", FireNavigationEvent(DISPID_NAVIGATECOMPLETE2, "NavigateComplete2",
                                                        navigation.frame, navigation.url));
    // A driver can hold DocumentComplete back with "document": false, to show the host a page that
    // has committed but not finished.
    if (documentComplete)
        report.Set("document_complete", FireNavigationEvent(DISPID_DOCUMENTCOMPLETE, "DocumentComplete",
                                                            navigation.frame, navigation.url));
    Redraw();
    Release();
}

// Looks the navigation up by its id, because the message can arrive after Stop, a close or a
// "complete" command has removed it; in that case nothing happens.
void BrowserStandin::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != kCompleteNavigation)
        return;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->id == unsigned(wParam)) {
            // Copied before the erase, which invalidates the iterator. Removing it before the
            // events also means that Busy no longer counts it when the host asks from inside them.
            Navigation navigation = *it;
            m_pending.erase(it);
            Json report = Json::MakeObject();
            CompleteNavigation(navigation, true, report);
            return;
        }
    }
    // Stopped or completed by the driver meanwhile.
}

// ---- IWebBrowser2 members ---------------------------------------------------

HRESULT BrowserStandin::Perform(DISPID dispid, CallKind kind, const std::vector<const VARIANT*>& args,
                                VARIANT* result)
{
    // The two helpers accept a null result, for callers that do not want the value, and return
    // S_OK so that a case can end with them.
    auto setBool = [&](bool value) {
        if (result) {
            V_VT(result) = VT_BOOL;
            V_BOOL(result) = value ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
    };
    auto setString = [&](const std::wstring& text) {
        if (result) {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocStringLen(text.data(), UINT(text.size()));
        }
        return S_OK;
    };
    switch (dispid) {
    case BrowserDispid::Navigate:
    case BrowserDispid::Navigate2: {
        std::wstring url;
        if (args.empty() || !VariantText(args[0], url))
            return args.empty() ? DISP_E_BADPARAMCOUNT : E_INVALIDARG;
        // No options are passed on, so BeforeNavigate2 carries flags 0 and an empty target and
        // headers. The report is dropped, as only driver commands return one.
        Json report = Json::MakeObject();
        BeginNavigation(url, 0, Json::MakeObject(), report);
        return S_OK; // a cancelled navigation is still a successful call
    }
    case BrowserDispid::Document:
        if (kind != CallKind::Get)
            return DISP_E_MEMBERNOTFOUND;
        if (result) {
            V_VT(result) = VT_DISPATCH;
            // Before the first page this is a null object with a successful result. Otherwise the
            // caller gets a reference of its own and must release it.
            V_DISPATCH(result) = m_document;
            if (m_document)
                m_document->AddRef();
        }
        return S_OK;
    case BrowserDispid::Application:
        if (result) {
            V_VT(result) = VT_DISPATCH;
            V_DISPATCH(result) = static_cast<IWebBrowser2*>(this);
            AddRef();
        }
        return S_OK;
    case BrowserDispid::LocationURL:
    case BrowserDispid::LocationName:
        return setString(m_location);
    case BrowserDispid::Busy:
        return setBool(!m_pending.empty());
    case BrowserDispid::TopLevelContainer:
        return setBool(true);
    // A waiting navigation outranks the loaded document: with a page shown and another one
    // pending, the state is LOADING and not COMPLETE.
    case BrowserDispid::ReadyState:
        if (result) {
            V_VT(result) = VT_I4;
            V_I4(result) = !m_pending.empty() ? READYSTATE_LOADING
                           : m_document       ? READYSTATE_COMPLETE
                                              : READYSTATE_UNINITIALIZED;
        }
        return S_OK;
    case BrowserDispid::Stop:
        // Completion messages already posted stay in the queue, but their ids no longer match
        // anything. No event is fired for the dropped navigations.
        m_pending.clear();
        Redraw();
        return S_OK;
    case BrowserDispid::Refresh:
    case BrowserDispid::Refresh2:
        return S_OK;
    case BrowserDispid::HWND:
        return E_FAIL; // a control, not the browser application
    case BrowserDispid::Left:
    case BrowserDispid::Top:
    case BrowserDispid::Width:
    case BrowserDispid::Height: {
        HWND window = ControlWindow();
        if (!window)
            return E_FAIL;
        RECT r;
        GetWindowRect(window, &r);
        // Positions are relative to the parent's client area, so the screen rectangle is
        // converted, both corners at once. A control spanning x 400 to 790 in its parent reports
        // Left 400 and Width 390.
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
        if (kind == CallKind::Put) {
            VARIANT value;
            VariantInit(&value);
            // The new value is the last argument and may have any type that converts to a long, so
            // the text "120" is accepted as 120.
            if (args.empty() ||
                FAILED(VariantChangeType(&value, const_cast<VARIANT*>(Deref(args.back())), 0, VT_I4)))
                return DISP_E_TYPEMISMATCH;
            LONG v = V_I4(&value);
            // The size is taken before Left or Top changes the rectangle. Moving the control from
            // 400 to 100 with its right edge at 790 keeps the width at 390; computed afterwards it
            // would be 690.
            LONG w = r.right - r.left, h = r.bottom - r.top;
            if (dispid == BrowserDispid::Left)
                r.left = v;
            if (dispid == BrowserDispid::Top)
                r.top = v;
            if (dispid == BrowserDispid::Width)
                w = v;
            if (dispid == BrowserDispid::Height)
                h = v;
            MoveWindow(window, r.left, r.top, w, h, TRUE);
            return S_OK;
        }
        if (result) {
            V_VT(result) = VT_I4;
            V_I4(result) = dispid == BrowserDispid::Left    ? r.left
                           : dispid == BrowserDispid::Top   ? r.top
                           : dispid == BrowserDispid::Width ? r.right - r.left
                                                            : r.bottom - r.top;
        }
        return S_OK;
    }
    default:
        return WebBrowserBase::Perform(dispid, kind, args, result);
    }
}

// ---- driver commands -------------------------------------------------------

bool BrowserStandin::RunKindCommand(const std::string& name, const Json& command, Json& result,
                                    std::string& error)
{
    // Remembers the journal position before anything runs, so that "calls" in the reply holds the
    // entries from this command onwards and not earlier ones.
    size_t start = TheJournal().NextSeq();
    if (name == "navigate") {
        if (!command.Has("url")) {
            error = "navigate needs a url";
            return true;
        }
        int frame = int(command.GetNumber("frame", 0));
        if (frame != 0 && !Frame(frame)) {
            error = "no frame " + std::to_string(frame);
            return true;
        }
        // A sink may drop the host's last reference during the event. This one keeps the object
        // alive until the reply has been filled from its journal; the other commands that call the
        // host do the same.
        AddRef();
        bool cancelled = BeginNavigation(Wide(command.GetString("url")), frame, command, result);
        result.Set("pending", !cancelled);
        result.Set("calls", TheJournal().Since(start));
        Release();
        return true;
    }
    if (name == "complete") {
        std::string url = command.GetString("url");
        bool anyUrl = !command.Has("url");
        // A missing url matches any address and a missing frame, read as -1, matches any frame.
        // The oldest entry that fits both is completed: with the page and frame 1 waiting,
        // "frame": 1 skips the page.
        int frame = int(command.GetNumber("frame", -1));
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if ((anyUrl || Utf8(it->url) == url) && (frame < 0 || it->frame == frame)) {
                Navigation navigation = *it;
                m_pending.erase(it);
                AddRef();
                CompleteNavigation(navigation, command.GetBool("document", true), result);
                result.Set("calls", TheJournal().Since(start));
                Release();
                return true;
            }
        }
        error = anyUrl ? "no pending navigation" : "no pending navigation to " + url;
        return true;
    }
    if (name == "frame") {
        if (!command.Has("url")) {
            error = "frame needs a url";
            return true;
        }
        // The index is computed before the frame joins the list, so with two frames present the
        // new one gets 3 and lands in m_frames[2], where Frame(3) finds it.
        auto* frame =
            new StandinFrame(SharedJournal(), int(m_frames.size()) + 1, Wide(command.GetString("name")));
        m_frames.push_back(frame);
        // This navigation skips m_pending and BeforeNavigate2: a new frame is completed at once
        // and the host cannot cancel it.
        Navigation navigation{m_nextNavigation++, Wide(command.GetString("url")), false, frame->Index()};
        AddRef();
        CompleteNavigation(navigation, command.GetBool("document", true), result);
        result.Set("calls", TheJournal().Since(start));
        Release();
        return true;
    }
    if (name == "newwindow") {
        AddRef();
        result.Set("sinks", FireNewWindow(command, result));
        result.Set("calls", TheJournal().Since(start));
        Release();
        return true;
    }
    if (name == "ui_handler") {
        AddRef();
        if (CallUiHandler(command, result, error))
            result.Set("calls", TheJournal().Since(start));
        Release();
        return true;
    }
    if (name == "script_error") {
        int frame = int(command.GetNumber("frame", 0));
        StandinDocument* document = DocumentOf(frame);
        // Only a frame needs a document here. For the page itself, frame 0, the error can be
        // reported before anything has loaded, with a null page.
        if (frame != 0 && !document) {
            error = "no document for frame " + std::to_string(frame);
            return true;
        }
        AddRef();
        IUnknown* page = document ? static_cast<IDispatch*>(document) : nullptr;
        Json report = ReportScriptError(ClientSite(), page, command, TheJournal(), Object(), error);
        // On failure the result is left as it was and only the error text is set.
        if (error.empty()) {
            result = std::move(report);
            result.Set("document", document ? Json(document->Label()) : Json());
            result.Set("calls", TheJournal().Since(start));
        }
        Release();
        return true;
    }
    if (name == "set") {
        // Null returns to the default of following Driven(), true or false fixes the choice, and
        // without the key nothing changes. The reply gives the setting in effect, so an empty
        // "set" works as a query.
        if (const Json* automatic = command.Find("auto_complete")) {
            if (automatic->IsNull())
                m_autoComplete = -1;
            else
                m_autoComplete = automatic->AsBool() ? 1 : 0;
        }
        result.Set("auto_complete", m_autoComplete < 0 ? !Driven() : m_autoComplete != 0);
        return true;
    }
    // False means only that the name is unknown here. A known command that fails returns true with
    // the error filled in.
    return false;
}

// Calls one method of the host's UI handler as a page would and reports what came back. False goes
// with an error text; a document without a handler still counts as answered, with "installed"
// false.
bool BrowserStandin::CallUiHandler(const Json& command, Json& result, std::string& error)
{
    int frame = int(command.GetNumber("frame", 0));
    StandinDocument* document = DocumentOf(frame);
    std::string method = command.GetString("method");
    result.Set("method", method);
    result.Set("installed", document && document->Handler());
    if (!document) {
        error = "no document for frame " + std::to_string(frame);
        return false;
    }
    result.Set("document", document->Label());
    if (!document->Handler())
        return true; // nothing to call: the reply says so
    IDocHostUIHandler* handler = document->Handler();
    // The host may replace its handler or close the page during the call, so both objects are held
    // until the results have been read.
    handler->AddRef();
    document->AddRef();
    HRESULT hr = E_UNEXPECTED;
    // Out parameters start as a marker, so the reply can tell whether the
    // handler wrote them.
    void* const marker = reinterpret_cast<void*>(ULONG_PTR(0x5A5A5A50));
    // Separates three outcomes: an untouched parameter gives written false, a null one gives
    // written and null both true, and a real pointer gives written true with null false.
    auto written = [&](void* value) {
        result.Set("written", value != marker);
        result.Set("null", value == nullptr);
    };
    if (method == "GetHostInfo") {
        DOCHOSTUIINFO info{};
        // The structure carries its own size. The driver's flags are set before the call, so the
        // values reported afterwards show whether the handler changed them.
        info.cbSize = sizeof info;
        info.dwFlags = DWORD(command.GetNumber("flags", 0));
        info.dwDoubleClick = DWORD(command.GetNumber("double_click", DOCHOSTUIDBLCLK_DEFAULT));
        hr = handler->GetHostInfo(&info);
        result.Set("flags", (unsigned long)info.dwFlags);
        result.Set("double_click", (unsigned long)info.dwDoubleClick);
    } else if (method == "ShowContextMenu") {
        POINT point{LONG(command.GetNumber("x", 10)), LONG(command.GetNumber("y", 10))};
        hr = handler->ShowContextMenu(DWORD(command.GetNumber("id", CONTEXT_MENU_DEFAULT)), &point, nullptr,
                                      nullptr);
    } else if (method == "GetExternal") {
        IDispatch* external = static_cast<IDispatch*>(marker);
        hr = handler->GetExternal(&external);
        written(external);
        // The marker is not an object, so only a pointer that the handler really supplied may be
        // released. The other out parameters follow the same rule.
        if (external && external != marker)
            external->Release();
    } else if (method == "ShowUI") {
        hr = handler->ShowUI(DWORD(command.GetNumber("id", DOCHOSTUITYPE_BROWSE)), nullptr, nullptr, nullptr,
                             nullptr);
    } else if (method == "HideUI") {
        hr = handler->HideUI();
    } else if (method == "UpdateUI") {
        hr = handler->UpdateUI();
    } else if (method == "EnableModeless") {
        hr = handler->EnableModeless(command.GetBool("value", true));
    } else if (method == "OnDocWindowActivate") {
        hr = handler->OnDocWindowActivate(command.GetBool("value", true));
    } else if (method == "OnFrameWindowActivate") {
        hr = handler->OnFrameWindowActivate(command.GetBool("value", true));
    } else if (method == "ResizeBorder") {
        RECT border{0, 0, 100, 100};
        hr = handler->ResizeBorder(&border, nullptr, command.GetBool("value", true));
    } else if (method == "TranslateAccelerator") {
        MSG msg{};
        msg.hwnd = ControlWindow();
        msg.message = UINT(command.GetNumber("message", WM_KEYDOWN));
        msg.wParam = WPARAM(command.GetNumber("key", VK_RETURN));
        hr = handler->TranslateAccelerator(&msg, nullptr, 0);
    } else if (method == "GetOptionKeyPath") {
        LPOLESTR key = static_cast<LPOLESTR>(marker);
        hr = handler->GetOptionKeyPath(&key, 0);
        written(key);
        if (key && key != marker) {
            result.Set("value", Utf8(key));
            // A returned string is allocated with the COM task allocator and belongs to the
            // caller, who frees it after copying the text.
            CoTaskMemFree(key);
        }
    } else if (method == "GetDropTarget") {
        IDropTarget* target = static_cast<IDropTarget*>(marker);
        hr = handler->GetDropTarget(nullptr, &target);
        written(target);
        if (target && target != marker)
            target->Release();
    } else if (method == "TranslateUrl") {
        std::wstring in = Wide(command.GetString("url", "http://127.0.0.1/"));
        LPWSTR out = static_cast<LPWSTR>(marker);
        hr = handler->TranslateUrl(0, in.data(), &out);
        written(out);
        if (out && out != marker) {
            result.Set("value", Utf8(out));
            CoTaskMemFree(out);
        }
    } else if (method == "FilterDataObject") {
        IDataObject* out = static_cast<IDataObject*>(marker);
        hr = handler->FilterDataObject(nullptr, &out);
        written(out);
        if (out && out != marker)
            out->Release();
    } else {
        // An unknown method does not return here, because the two references taken above still
        // have to be released.
        error = "unknown UI handler method: " + method;
    }
    document->Release();
    handler->Release();
    if (!error.empty())
        return false;
    result.Set("hr", HrText(hr));
    return true;
}

// Describes the current state for the driver without changing it. Missing documents appear as
// null, and the waiting navigations keep their order, oldest first.
void BrowserStandin::AddState(Json& state)
{
    state.Set("location", Utf8(m_location));
    Json pending = Json::MakeArray();
    for (const auto& navigation : m_pending) {
        Json item = Json::MakeObject();
        item.Set("url", Utf8(navigation.url));
        item.Set("frame", navigation.frame);
        item.Set("automatic", navigation.automatic);
        pending.Push(item);
    }
    state.Set("pending", pending);
    auto documentJson = [](StandinDocument* document) {
        if (!document)
            return Json();
        Json doc = Json::MakeObject();
        doc.Set("url", Utf8(document->Url()));
        doc.Set("ui_handler", document->Handler() != nullptr);
        doc.Set("host_info_hr", HrText(document->HostInfoResult()));
        doc.Set("host_flags", (unsigned long)document->HostFlags());
        return doc;
    };
    state.Set("document", documentJson(m_document));
    Json frames = Json::MakeArray();
    for (StandinFrame* frame : m_frames) {
        Json item = Json::MakeObject();
        item.Set("index", frame->Index());
        item.Set("name", Utf8(frame->Name()));
        item.Set("url", Utf8(frame->Url()));
        item.Set("document", documentJson(frame->Document()));
        frames.Push(item);
    }
    state.Set("frames", frames);
    state.Set("auto_complete", m_autoComplete < 0 ? !Driven() : m_autoComplete != 0);
    state.Set("context_menu_shown", m_menuShown);
}

// ---- picture and mouse -----------------------------------------------------

void BrowserStandin::OnContextMenu(POINT screenPoint)
{
    Json args = Json::MakeArray();
    args.Push(long(screenPoint.x));
    args.Push(long(screenPoint.y));
    Json& entry = TheJournal().Begin(Object(), "window", "WM_CONTEXTMENU", args);
    // As the real page does: the host's UI handler decides whether a menu shows.
    HRESULT hr = E_NOTIMPL;
    IDocHostUIHandler* handler = m_document ? m_document->Handler() : nullptr;
    if (handler) {
        handler->AddRef();
        // The handler gets a pointer it could write through, so it is given a copy; the original
        // is still needed to place the menu.
        POINT point = screenPoint;
        hr = handler->ShowContextMenu(CONTEXT_MENU_DEFAULT, &point, nullptr, nullptr);
        handler->Release();
    }
    // S_OK means that the host dealt with the menu itself. Any other result, such as S_FALSE or
    // E_NOTIMPL, lets the page show its own.
    m_menuShown = hr != S_OK;
    entry.Set("ui_handler", handler != nullptr);
    entry.Set("handler_hr", HrText(hr));
    entry.Set("menu_shown", m_menuShown);
    TheJournal().Commit();
    if (HWND window = ControlWindow()) {
        m_menuPoint = screenPoint;
        // Painting works in client coordinates. For a window at screen position 400, 10, a click
        // at 450, 60 places the menu at 50, 50.
        ScreenToClient(window, &m_menuPoint);
    }
    Redraw();
}

// Any left click closes the menu, inside it or outside; no menu entry is carried out.
void BrowserStandin::OnLeftClick()
{
    if (!m_menuShown)
        return;
    m_menuShown = false;
    Redraw();
}

// Draws from back to front: page, header, text, scroll bar, border and finally the menu, which has
// to cover the rest.
void BrowserStandin::Paint(HDC dc, const RECT& rect)
{
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    FillRect(dc, rect, kPageWhite);

    RECT header = rect;
    // The header takes an eighth of the height but at least 24 pixels: a height of 280 gives 35,
    // while 100 would give 12 and is raised to 24. The check below keeps it inside a very low
    // control.
    header.bottom = rect.top + (height / 8 > 24 ? height / 8 : 24);
    if (header.bottom > rect.bottom)
        header.bottom = rect.bottom;
    FillRect(dc, header, kHeaderBlue);

    SetBkMode(dc, TRANSPARENT);
    HFONT title = MakeFont(header.bottom - header.top > 40 ? 24 : 16, FW_BOLD);
    HFONT body = MakeFont(13, FW_NORMAL);
    // The previous font is kept so that it can be selected again at the end; GDI fonts must not be
    // deleted while a device context still uses them.
    HGDIOBJ oldFont = SelectObject(dc, title);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT text = header;
    text.left += 8;
    std::wstring caption = L"PAGE STAND-IN #" + std::to_wstring(Instance());
    DrawTextW(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);

    SelectObject(dc, body);
    SetTextColor(dc, RGB(0, 0, 0));
    std::wstring lines = L"URL: " + (m_document ? m_location : std::wstring(L"(no document)"));
    // Shows the newest of the waiting navigations, although the "complete" command takes the
    // oldest match first.
    if (!m_pending.empty())
        lines += L"\nloading: " + m_pending.back().url;
    if (!m_frames.empty())
        lines += L"\nframes: " + std::to_wstring(m_frames.size());
    bool handler = m_document && m_document->Handler();
    lines += handler ? L"\nUI handler installed" : L"\nno UI handler";
    text = rect;
    text.left += 8;
    text.top = header.bottom + 6;
    // Leaves room on the right for the scroll bar, 16 pixels wide, and a gap of 8.
    text.right -= 24;
    DrawTextW(dc, lines.c_str(), -1, &text, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK | DT_EDITCONTROL);

    // Borders and scroll bars as the host asked through GetHostInfo.
    DWORD flags = handler && SUCCEEDED(m_document->HostInfoResult()) ? m_document->HostFlags() : 0;
    if (!(flags & DOCHOSTUIFLAG_SCROLL_NO) && width > 40) {
        RECT bar{rect.right - 16, rect.top, rect.right, rect.bottom};
        FillRect(dc, bar, kScrollGrey);
        // The thumb does not follow any scrolling: it starts 18 pixels below the top and is a
        // third of the height long, 93 pixels for a height of 280.
        RECT thumb{bar.left + 2, bar.top + 18, bar.right - 2, bar.top + 18 + height / 3};
        FillRect(dc, thumb, kThumbGrey);
    }
    if (!(flags & DOCHOSTUIFLAG_NO3DBORDER)) {
        RECT edge = rect;
        DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    }

    if (m_menuShown) {
        RECT menu{m_menuPoint.x, m_menuPoint.y, m_menuPoint.x + 130, m_menuPoint.y + 60};
        FillRect(dc, menu, kMenuGrey);
        FrameRect(dc, &menu, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        DrawTextW(dc, L"CONTEXT MENU", -1, &menu, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
    DeleteObject(title);
    DeleteObject(body);
}
