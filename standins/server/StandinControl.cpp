/*
 * Implements an OLE control that does little itself but records what its container asks of it and
 * lets a driver steer it. Initialize must follow construction: it registers the window classes,
 * makes a hidden message window, connects m_link and runs the driver's setup commands. Later
 * command lines are posted to the message window, so RunCommandLine works on the control's own
 * thread; Command feeds it the same way from in-process callers. Interface methods such as
 * SetExtent do their work and end in Log, and the journal listener forwards the entries over
 * m_link. The visible window lives from Activate to DestroyControlWindow.
 */
#include "StandinControl.h"

#include <urlmon.h>

#include <cstring>

#include "Convert.h"
#include "Module.h"

namespace {

// The message owns the string in lParam: MessageWindowProc frees it on delivery, and the
// destructor frees those still in the queue.
constexpr UINT kDriverLine = WM_APP + 1; // lParam: std::string* (one command line)
// Applies to one ReadLine call, so a driver that keeps sending lines can make the handshake last
// longer than this in total.
constexpr DWORD kHandshakeTimeoutMs = 15000;
const wchar_t kMessageWindowClass[] = L"TarnwickStandinDriver";

// Counts from 1 for each kind: two flash controls and one browser get 1, 2 and 1. A kind outside
// the two named ones uses the third counter.
int NextInstance(const std::string& kind)
{
    static LONG flash = 0, browser = 0, other = 0;
    LONG* counter = kind == "flash" ? &flash : kind == "browser" ? &browser : &other;
    return int(InterlockedIncrement(counter));
}

// A static inside the function is built on first use and shared by the controls of the module;
// UnregisterWindowClasses walks and empties it.
std::vector<std::wstring>& RegisteredClasses()
{
    static std::vector<std::wstring> names;
    return names;
}

void RegisterWindowClass(const wchar_t* name, WNDPROC proc, HBRUSH background)
{
    // A later control of the same kind finds the class already registered and leaves, so its name
    // is not added again.
    WNDCLASSEXW existing{sizeof existing};
    if (GetClassInfoExW(ModuleInstance(), name, &existing))
        return;
    RegisteredClasses().push_back(name);
    WNDCLASSEXW wc{sizeof wc};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = ModuleInstance();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

Json RectJson(const RECT& r)
{
    Json rect = Json::MakeArray();
    rect.Push(long(r.left));
    rect.Push(long(r.top));
    rect.Push(long(r.right));
    rect.Push(long(r.bottom));
    return rect;
}

Json RectJson(LPCRECT r)
{
    return r ? RectJson(*r) : Json();
}

Json HandleJson(HWND window)
{
    // The cast to an integer matters: a bare HWND would convert to bool and appear in the journal
    // as true.
    return (unsigned long long)reinterpret_cast<ULONG_PTR>(window);
}

// A null module handle means the program that hosts the control, not this DLL. A path longer than
// the buffer is cut off at MAX_PATH.
std::string ExePath()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return Utf8(path, int(n));
}

} // namespace

void StandinControl::UnregisterWindowClasses()
{
    // Classes of a DLL outlive its unloading; a later load at another address
    // would find them with a stale window procedure.
    for (const auto& name : RegisteredClasses())
        UnregisterClassW(name.c_str(), ModuleInstance());
    RegisteredClasses().clear();
}

StandinControl::StandinControl(const char* kind, REFCLSID clsid, REFIID eventsIid)
    : m_kind(kind),
      m_clsid(clsid),
      m_instance(NextInstance(kind)),
      m_events(this, eventsIid, m_journal, "control"),
      m_propertyNotify(this, IID_IPropertyNotifySink, m_journal, "control")
{
    // Keeps the DLL loaded as long as this control lives; the ModuleUnlock in the destructor is
    // the other half.
    ModuleLock();
    CreateOleAdviseHolder(&m_adviseHolder);
}

StandinControl::~StandinControl()
{
    // Comes first, while the link is still open, so that the driver gets its "bye". The listener
    // goes next, because it captures this and must not run during the rest of the teardown.
    Disconnect();
    m_journal.SetListener(nullptr);
    DestroyControlWindow();
    if (m_messageWindow) {
        // Lines the reader posted but nobody ran: free them with the window.
        MSG msg;
        while (PeekMessageW(&msg, m_messageWindow, kDriverLine, kDriverLine, PM_REMOVE))
            delete reinterpret_cast<std::string*>(msg.lParam);
        // With the pointer cleared, the window procedure passes the messages of DestroyWindow to
        // DefWindowProcW instead of to a half-destroyed object.
        SetWindowLongPtrW(m_messageWindow, GWLP_USERDATA, 0);
        DestroyWindow(m_messageWindow);
    }
    m_events.Clear();
    m_propertyNotify.Clear();
    if (m_inPlaceSite)
        m_inPlaceSite->Release();
    if (m_site)
        m_site->Release();
    if (m_viewSink)
        m_viewSink->Release();
    if (m_adviseHolder)
        m_adviseHolder->Release();
    ModuleUnlock();
}

void StandinControl::Initialize()
{
    RegisterWindowClass(kMessageWindowClass, MessageWindowProc, nullptr);
    RegisterWindowClass(WindowClass(), ControlWindowProc, nullptr);
    // The creation parameter carries this, which MessageWindowProc stores on WM_NCCREATE.
    // HWND_MESSAGE makes a window that is not shown and gets no broadcasts.
    m_messageWindow = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      ModuleInstance(), this);

    // Set before the connection exists, so the listener has to test Connected: entries made
    // without a driver stay in the journal and go no further.
    m_journal.SetListener([this](const Json& entry) {
        if (!m_link.Connected())
            return;
        Json message = Json::MakeObject();
        message.Set("type", "journal");
        message.Set("entry", entry);
        m_link.Send(message.Dump());
    });

    // Without a driver the control still works: it keeps its journal, and Command can drive it
    // in-process.
    if (!m_link.Connect())
        return;
    Json hello = Json::MakeObject();
    hello.Set("type", "hello");
    hello.Set("kind", m_kind);
    hello.Set("instance", m_instance);
    hello.Set("pid", (unsigned long)GetCurrentProcessId());
    hello.Set("exe", ExePath());
    hello.Set("clsid", GuidText(m_clsid));
    m_link.Send(hello.Dump());

    // The driver sets the control up (published functions, version, ...)
    // before the client gets it back from CoCreateInstance, and ends that
    // with "go". A silent driver only delays the control.
    std::string line;
    // Commands run right here on the creating thread, before a reader is started, so nothing else
    // takes lines from the link. A line is answered before the next one is read, and "go" gets its
    // reply too.
    while (m_link.ReadLine(line, kHandshakeTimeoutMs)) {
        std::string reply = RunCommandLine(line);
        m_link.Send(reply);
        Json command;
        std::string error;
        if (Json::Parse(line, command, error) && command.GetString("cmd") == "go")
            break;
    }
    // Last, because from here on lines arrive as kDriverLine messages, and a reader started
    // earlier would compete with the ReadLine loop above. The control's thread must pump messages
    // for these lines to run.
    if (m_messageWindow)
        m_link.StartReader(m_messageWindow, kDriverLine);
}

void StandinControl::Disconnect()
{
    if (!m_link.Connected())
        return;
    Json bye = Json::MakeObject();
    bye.Set("type", "bye");
    m_link.Send(bye.Dump());
    m_link.Close();
}

// ---- IUnknown --------------------------------------------------------------

STDMETHODIMP StandinControl::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // COM compares objects by their IUnknown pointer, so that request has to take the same path on
    // each call, here through IOleObject. IOleWindow is a base of two interfaces of this class,
    // and one of them has to be picked. The static_casts are needed because the interfaces have
    // separate vtable pointers inside the object.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject))
        *ppv = static_cast<IOleObject*>(this);
    else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceObject))
        *ppv = static_cast<IOleInPlaceObject*>(this);
    else if (IsEqualIID(riid, IID_IOleInPlaceActiveObject))
        *ppv = static_cast<IOleInPlaceActiveObject*>(this);
    else if (IsEqualIID(riid, IID_IOleControl))
        *ppv = static_cast<IOleControl*>(this);
    else if (IsEqualIID(riid, IID_IViewObject) || IsEqualIID(riid, IID_IViewObject2))
        *ppv = static_cast<IViewObject2*>(this);
    else if (IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStreamInit))
        *ppv = static_cast<IPersistStreamInit*>(this);
    else if (IsEqualIID(riid, IID_IConnectionPointContainer))
        *ppv = static_cast<IConnectionPointContainer*>(this);
    else if (IsEqualIID(riid, IID_IProvideClassInfo) || IsEqualIID(riid, IID_IProvideClassInfo2))
        *ppv = static_cast<IProvideClassInfo2*>(this);
    else if (IsEqualIID(riid, IID_IStandinDriven))
        *ppv = static_cast<IStandinDriven*>(this);
    else
        *ppv = KindInterface(riid);

    HRESULT hr = *ppv ? S_OK : E_NOINTERFACE;
    JournalQueryInterface(m_journal, m_object, riid, hr);
    // A pointer from KindInterface gets its reference here as well, counted on the control itself.
    if (*ppv)
        AddRef();
    return hr;
}

STDMETHODIMP_(ULONG) StandinControl::AddRef()
{
    return ULONG(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) StandinControl::Release()
{
    // The count is kept in a local because m_refs is gone after delete this.
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0)
        delete this;
    return ULONG(refs);
}

// For calls whose outcome is known before they are recorded. It returns hr, so a method can log
// and return in one statement. DoVerb and TranslateAccelerator use Begin themselves, because other
// calls nest inside them.
HRESULT StandinControl::Log(const char* iface, const char* method, Json args, HRESULT hr)
{
    Json& entry = m_journal.Begin(m_object, iface, method, std::move(args));
    entry.Set("hr", HrText(hr));
    m_journal.Commit();
    return hr;
}

// ---- IOleObject ------------------------------------------------------------

STDMETHODIMP StandinControl::SetClientSite(IOleClientSite* site)
{
    Json args = Json::MakeArray();
    args.Push(site ? Json("<object>") : Json());
    // The new site gets its reference before the old one is released; if both are the same object,
    // the reverse order could destroy it.
    if (site)
        site->AddRef();
    if (m_site)
        m_site->Release();
    m_site = site;
    return Log("IOleObject", "SetClientSite", args, S_OK);
}

STDMETHODIMP StandinControl::GetClientSite(IOleClientSite** site)
{
    if (!site)
        return Log("IOleObject", "GetClientSite", Json::MakeArray(), E_POINTER);
    *site = m_site;
    if (m_site)
        m_site->AddRef();
    return Log("IOleObject", "GetClientSite", Json::MakeArray(), S_OK);
}

STDMETHODIMP StandinControl::SetHostNames(LPCOLESTR app, LPCOLESTR object)
{
    Json args = Json::MakeArray();
    args.Push(app ? Json(Utf8(app)) : Json());
    args.Push(object ? Json(Utf8(object)) : Json());
    return Log("IOleObject", "SetHostNames", args, S_OK);
}

STDMETHODIMP StandinControl::Close(DWORD saveOption)
{
    Json args = Json::MakeArray();
    args.Push((unsigned long)saveOption);
    AddRef(); // closing releases what the container gave us; stay alive meanwhile
    // The window goes before the site hears of the deactivation. m_site stays set: the container
    // takes it back with SetClientSite(null), or the destructor releases it.
    DestroyControlWindow();
    if (m_inPlaceSite) {
        m_inPlaceSite->OnInPlaceDeactivate();
        m_inPlaceSite->Release();
        m_inPlaceSite = nullptr;
    }
    OnClose();
    if (m_adviseHolder)
        m_adviseHolder->SendOnClose();
    // Logged after the work, so entries caused by the callbacks above stand before this one.
    // Release comes last, as it may delete the control.
    HRESULT hr = Log("IOleObject", "Close", args, S_OK);
    Release();
    return hr;
}

STDMETHODIMP StandinControl::SetMoniker(DWORD, IMoniker*)
{
    return Log("IOleObject", "SetMoniker", Json::MakeArray(), E_NOTIMPL);
}

STDMETHODIMP StandinControl::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker)
        *moniker = nullptr;
    return Log("IOleObject", "GetMoniker", Json::MakeArray(), E_NOTIMPL);
}

STDMETHODIMP StandinControl::InitFromData(IDataObject*, BOOL, DWORD)
{
    return Log("IOleObject", "InitFromData", Json::MakeArray(), E_NOTIMPL);
}

STDMETHODIMP StandinControl::GetClipboardData(DWORD, IDataObject** data)
{
    if (data)
        *data = nullptr;
    return Log("IOleObject", "GetClipboardData", Json::MakeArray(), E_NOTIMPL);
}

STDMETHODIMP StandinControl::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG index, HWND parent,
                                    LPCRECT posRect)
{
    Json args = Json::MakeArray();
    args.Push(long(verb));
    args.Push(HandleJson(parent));
    args.Push(RectJson(posRect));
    // Opened before the verb runs, so calls the site makes back to the control are listed after
    // DoVerb, not before it. The entry is completed below with the outcome and the window as it
    // then is.
    Json& entry = m_journal.Begin(m_object, "IOleObject", "DoVerb", args);
    HRESULT hr;
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
        hr = Activate(verb, activeSite, parent, posRect);
        break;
    case OLEIVERB_HIDE:
        if (m_window)
            ShowWindow(m_window, SW_HIDE);
        hr = S_OK;
        break;
    case OLEIVERB_DISCARDUNDOSTATE:
        hr = S_OK;
        break;
    default:
        hr = E_NOTIMPL;
        break;
    }
    entry.Set("hr", HrText(hr));
    entry.Set("window", WindowJson());
    m_journal.Commit();
    return hr;
}

HRESULT StandinControl::Activate(LONG verb, IOleClientSite* activeSite, HWND parentHint, LPCRECT posHint)
{
    // Already active: the window is kept and the position hint ignored. A plain in-place
    // activation leaves a hidden window hidden, while the other verbs show it.
    if (m_window) {
        if (verb != OLEIVERB_INPLACEACTIVATE)
            ShowWindow(m_window, SW_SHOW);
        return S_OK;
    }
    // A site passed with the verb takes precedence over the one from SetClientSite. A site without
    // IOleInPlaceSite is no error: the parent and rectangle given to DoVerb then serve.
    IOleClientSite* site = activeSite ? activeSite : m_site;
    IOleInPlaceSite* inPlaceSite = nullptr;
    if (site && FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlaceSite))))
        inPlaceSite = nullptr;

    HWND parent = parentHint;
    RECT pos = posHint ? *posHint : RECT{0, 0, 0, 0};
    if (inPlaceSite) {
        // S_FALSE is a refusal too, although SUCCEEDED would accept it, hence the comparison with
        // S_OK.
        if (inPlaceSite->CanInPlaceActivate() != S_OK) {
            inPlaceSite->Release();
            return E_FAIL;
        }
        // The in-place protocol wants this notice after CanInPlaceActivate and before the
        // questions about window and rectangle, so the container can prepare its answers.
        inPlaceSite->OnInPlaceActivate();
        HWND siteWindow = nullptr;
        if (SUCCEEDED(inPlaceSite->GetWindow(&siteWindow)) && siteWindow)
            parent = siteWindow;
        IOleInPlaceFrame* frame = nullptr;
        IOleInPlaceUIWindow* document = nullptr;
        RECT sitePos{}, clip{};
        OLEINPLACEFRAMEINFO frameInfo{};
        frameInfo.cb = sizeof frameInfo;
        if (SUCCEEDED(inPlaceSite->GetWindowContext(&frame, &document, &sitePos, &clip, &frameInfo)))
            pos = sitePos;
        if (frame)
            frame->Release();
        if (document)
            document->Release();
        if (m_inPlaceSite)
            m_inPlaceSite->Release();
        m_inPlaceSite = inPlaceSite;
    }
    if (!parent)
        return E_UNEXPECTED;
    // The rectangle {10, 20, 110, 70} gives x 10, y 20, width 100 and height 50 within the parent.
    // ControlWindowProc has already set m_window during this call; the assignment puts it back to
    // null if creation fails.
    m_window = CreateWindowExW(
        0, WindowClass(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, pos.left, pos.top,
        pos.right - pos.left, pos.bottom - pos.top, parent, nullptr, ModuleInstance(), this);
    return m_window ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

void StandinControl::DestroyControlWindow()
{
    if (!m_window)
        return;
    // m_window is cleared first, so a nested call returns at once. The window is then detached
    // from the control, so the messages of DestroyWindow no longer reach OnControlMessage.
    HWND window = m_window;
    m_window = nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

STDMETHODIMP StandinControl::EnumVerbs(IEnumOLEVERB** verbs)
{
    if (verbs)
        *verbs = nullptr;
    return Log("IOleObject", "EnumVerbs", Json::MakeArray(), OLEOBJ_E_NOVERBS);
}

STDMETHODIMP StandinControl::Update()
{
    return Log("IOleObject", "Update", Json::MakeArray(), S_OK);
}

STDMETHODIMP StandinControl::IsUpToDate()
{
    return Log("IOleObject", "IsUpToDate", Json::MakeArray(), S_OK);
}

STDMETHODIMP StandinControl::GetUserClassID(CLSID* clsid)
{
    if (!clsid)
        return Log("IOleObject", "GetUserClassID", Json::MakeArray(), E_POINTER);
    *clsid = m_clsid;
    return Log("IOleObject", "GetUserClassID", Json::MakeArray(), S_OK);
}

STDMETHODIMP StandinControl::GetUserType(DWORD, LPOLESTR* type)
{
    if (type)
        *type = nullptr;
    return Log("IOleObject", "GetUserType", Json::MakeArray(), OLE_S_USEREG);
}

// The size is stored and handed back by both GetExtent methods. The window does not follow it: its
// size comes from the in-place rectangles.
STDMETHODIMP StandinControl::SetExtent(DWORD aspect, SIZEL* size)
{
    Json args = Json::MakeArray();
    args.Push((unsigned long)aspect);
    if (size) {
        args.Push(long(size->cx));
        args.Push(long(size->cy));
        m_extent = *size;
    }
    return Log("IOleObject", "SetExtent", args, size ? S_OK : E_POINTER);
}

STDMETHODIMP StandinControl::GetExtent(DWORD aspect, SIZEL* size)
{
    Json args = Json::MakeArray();
    args.Push((unsigned long)aspect);
    if (size)
        *size = m_extent;
    return Log("IOleObject", "GetExtent", args, size ? S_OK : E_POINTER);
}

STDMETHODIMP StandinControl::Advise(IAdviseSink* sink, DWORD* connection)
{
    HRESULT hr = m_adviseHolder ? m_adviseHolder->Advise(sink, connection) : E_OUTOFMEMORY;
    return Log("IOleObject", "Advise", Json::MakeArray(), hr);
}

STDMETHODIMP StandinControl::Unadvise(DWORD connection)
{
    HRESULT hr = m_adviseHolder ? m_adviseHolder->Unadvise(connection) : OLE_E_NOCONNECTION;
    Json args = Json::MakeArray();
    args.Push((unsigned long)connection);
    return Log("IOleObject", "Unadvise", args, hr);
}

STDMETHODIMP StandinControl::EnumAdvise(IEnumSTATDATA** advise)
{
    HRESULT hr = m_adviseHolder ? m_adviseHolder->EnumAdvise(advise) : E_NOTIMPL;
    return Log("IOleObject", "EnumAdvise", Json::MakeArray(), hr);
}

STDMETHODIMP StandinControl::GetMiscStatus(DWORD aspect, DWORD* status)
{
    // SETCLIENTSITEFIRST asks the container to call SetClientSite before it loads or initializes
    // state. INSIDEOUT and ACTIVATEWHENVISIBLE ask it to activate the control whenever it is
    // visible.
    if (status)
        *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                  OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
    Json args = Json::MakeArray();
    args.Push((unsigned long)aspect);
    return Log("IOleObject", "GetMiscStatus", args, status ? S_OK : E_POINTER);
}

STDMETHODIMP StandinControl::SetColorScheme(LOGPALETTE*)
{
    return Log("IOleObject", "SetColorScheme", Json::MakeArray(), E_NOTIMPL);
}

// ---- IOleInPlaceObject -----------------------------------------------------

STDMETHODIMP StandinControl::GetWindow(HWND* window)
{
    if (!window)
        return Log("IOleWindow", "GetWindow", Json::MakeArray(), E_POINTER);
    *window = m_window;
    return Log("IOleWindow", "GetWindow", Json::MakeArray(), m_window ? S_OK : E_FAIL);
}

STDMETHODIMP StandinControl::ContextSensitiveHelp(BOOL)
{
    return Log("IOleWindow", "ContextSensitiveHelp", Json::MakeArray(), E_NOTIMPL);
}

STDMETHODIMP StandinControl::InPlaceDeactivate()
{
    // Keeps the control alive if the site drops its last reference in OnInPlaceDeactivate. Unlike
    // Close, this runs no OnClose and tells no advise sink, and a later DoVerb can activate the
    // control again.
    AddRef();
    DestroyControlWindow();
    if (m_inPlaceSite) {
        m_inPlaceSite->OnInPlaceDeactivate();
        m_inPlaceSite->Release();
        m_inPlaceSite = nullptr;
    }
    HRESULT hr = Log("IOleInPlaceObject", "InPlaceDeactivate", Json::MakeArray(), S_OK);
    Release();
    return hr;
}

STDMETHODIMP StandinControl::UIDeactivate()
{
    return Log("IOleInPlaceObject", "UIDeactivate", Json::MakeArray(), S_OK);
}

STDMETHODIMP StandinControl::SetObjectRects(LPCRECT posRect, LPCRECT clipRect)
{
    Json args = Json::MakeArray();
    args.Push(RectJson(posRect));
    args.Push(RectJson(clipRect));
    // A rectangle that comes before activation is journaled but not kept, and clipRect does not
    // affect the window. {5, 5, 105, 55} moves it to 5, 5 with width 100 and height 50.
    if (posRect && m_window)
        MoveWindow(m_window, posRect->left, posRect->top, posRect->right - posRect->left,
                   posRect->bottom - posRect->top, TRUE);
    return Log("IOleInPlaceObject", "SetObjectRects", args, posRect ? S_OK : E_POINTER);
}

STDMETHODIMP StandinControl::ReactivateAndUndo()
{
    return Log("IOleInPlaceObject", "ReactivateAndUndo", Json::MakeArray(), E_NOTIMPL);
}

// ---- IOleInPlaceActiveObject -----------------------------------------------

namespace {

// Tab, Enter, editing and arrow keys: a dialog-like container would otherwise take several of
// these for moving the focus or pressing a button.
bool IsPageKey(WPARAM key)
{
    switch (key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_BACK:
    case VK_DELETE:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
        return true;
    default:
        return false;
    }
}

} // namespace

STDMETHODIMP StandinControl::TranslateAccelerator(LPMSG msg)
{
    Json args = Json::MakeArray();
    if (!msg)
        return Log("IOleInPlaceActiveObject", "TranslateAccelerator", args, E_INVALIDARG);
    args.Push((unsigned long)msg->message);
    args.Push((unsigned long long)msg->wParam);
    Json& entry = m_journal.Begin(m_object, "IOleInPlaceActiveObject", "TranslateAccelerator", args);
    // A message for another window of the container is not the control's to take, even if the
    // container offers it. It gets S_FALSE, which tells the container to go on handling it.
    const bool mine = m_window && (msg->hwnd == m_window || IsChild(m_window, msg->hwnd));
    HRESULT hr = S_FALSE;
    if (mine && msg->message == WM_KEYDOWN && IsPageKey(msg->wParam)) {
        // Taken here: the container must not translate or dispatch it again.
        TranslateMessage(msg);
        // Sent rather than posted, so OnControlMessage journals the WM_KEYDOWN while this entry is
        // still open. A WM_CHAR that TranslateMessage queued comes later, through the message
        // loop.
        SendMessageW(m_window, msg->message, msg->wParam, msg->lParam);
        hr = S_OK;
    }
    entry.Set("hr", HrText(hr));
    m_journal.Commit();
    return hr;
}

STDMETHODIMP StandinControl::OnFrameWindowActivate(BOOL activate)
{
    Json args = Json::MakeArray();
    args.Push(activate != FALSE);
    return Log("IOleInPlaceActiveObject", "OnFrameWindowActivate", args, S_OK);
}

STDMETHODIMP StandinControl::OnDocWindowActivate(BOOL activate)
{
    Json args = Json::MakeArray();
    args.Push(activate != FALSE);
    return Log("IOleInPlaceActiveObject", "OnDocWindowActivate", args, S_OK);
}

STDMETHODIMP StandinControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL)
{
    return Log("IOleInPlaceActiveObject", "ResizeBorder", Json::MakeArray(), S_OK);
}

STDMETHODIMP StandinControl::EnableModeless(BOOL enable)
{
    Json args = Json::MakeArray();
    args.Push(enable != FALSE);
    return Log("IOleInPlaceActiveObject", "EnableModeless", args, S_OK);
}

// ---- IOleControl -----------------------------------------------------------

STDMETHODIMP StandinControl::GetControlInfo(CONTROLINFO* info)
{
    if (!info)
        return Log("IOleControl", "GetControlInfo", Json::MakeArray(), E_POINTER);
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return Log("IOleControl", "GetControlInfo", Json::MakeArray(), S_OK);
}

STDMETHODIMP StandinControl::OnMnemonic(MSG*)
{
    return Log("IOleControl", "OnMnemonic", Json::MakeArray(), E_NOTIMPL);
}

STDMETHODIMP StandinControl::OnAmbientPropertyChange(DISPID dispid)
{
    Json args = Json::MakeArray();
    args.Push(long(dispid));
    return Log("IOleControl", "OnAmbientPropertyChange", args, S_OK);
}

STDMETHODIMP StandinControl::FreezeEvents(BOOL freeze)
{
    Json args = Json::MakeArray();
    args.Push(freeze != FALSE);
    return Log("IOleControl", "FreezeEvents", args, S_OK);
}

// ---- IViewObject2 ----------------------------------------------------------

STDMETHODIMP StandinControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawDc,
                                  LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR)
{
    Json args = Json::MakeArray();
    args.Push((unsigned long)aspect);
    if (!drawDc || !bounds)
        return Log("IViewObject", "Draw", args, E_INVALIDARG);
    // Paint is the routine that WM_PAINT uses, so both ways draw by the same code. Of the other
    // parameters, aspect is journaled and the rest are ignored.
    RECT rect{bounds->left, bounds->top, bounds->right, bounds->bottom};
    Paint(drawDc, rect);
    return Log("IViewObject", "Draw", args, S_OK);
}

STDMETHODIMP StandinControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors)
{
    if (colors)
        *colors = nullptr;
    return Log("IViewObject", "GetColorSet", Json::MakeArray(), S_FALSE);
}

STDMETHODIMP StandinControl::Freeze(DWORD, LONG, void*, DWORD* freeze)
{
    if (freeze)
        *freeze = 0;
    return Log("IViewObject", "Freeze", Json::MakeArray(), E_NOTIMPL);
}

STDMETHODIMP StandinControl::Unfreeze(DWORD)
{
    return Log("IViewObject", "Unfreeze", Json::MakeArray(), E_NOTIMPL);
}

STDMETHODIMP StandinControl::SetAdvise(DWORD, DWORD, IAdviseSink* sink)
{
    // AddRef comes before Release for the same reason as in SetClientSite. A null sink ends the
    // connection. Aspects and flags are not kept, so GetAdvise answers with fixed values.
    if (sink)
        sink->AddRef();
    if (m_viewSink)
        m_viewSink->Release();
    m_viewSink = sink;
    return Log("IViewObject", "SetAdvise", Json::MakeArray(), S_OK);
}

STDMETHODIMP StandinControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink)
{
    if (aspects)
        *aspects = DVASPECT_CONTENT;
    if (flags)
        *flags = 0;
    if (sink) {
        *sink = m_viewSink;
        if (m_viewSink)
            m_viewSink->AddRef();
    }
    return Log("IViewObject", "GetAdvise", Json::MakeArray(), S_OK);
}

STDMETHODIMP StandinControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size)
{
    Json args = Json::MakeArray();
    args.Push((unsigned long)aspect);
    if (size)
        *size = m_extent;
    return Log("IViewObject2", "GetExtent", args, size ? S_OK : E_POINTER);
}

// ---- IPersistStreamInit ----------------------------------------------------

STDMETHODIMP StandinControl::GetClassID(CLSID* clsid)
{
    if (clsid)
        *clsid = m_clsid;
    return Log("IPersist", "GetClassID", Json::MakeArray(), clsid ? S_OK : E_POINTER);
}

STDMETHODIMP StandinControl::IsDirty()
{
    // S_FALSE means that there is nothing to save, which fits Save writing nothing and GetSizeMax
    // answering 0.
    return Log("IPersistStreamInit", "IsDirty", Json::MakeArray(), S_FALSE);
}

STDMETHODIMP StandinControl::Load(LPSTREAM stream)
{
    // Stored state is accepted and not interpreted.
    Json args = Json::MakeArray();
    args.Push(stream ? Json("<object>") : Json());
    return Log("IPersistStreamInit", "Load", args, S_OK);
}

STDMETHODIMP StandinControl::Save(LPSTREAM, BOOL)
{
    return Log("IPersistStreamInit", "Save", Json::MakeArray(), S_OK);
}

STDMETHODIMP StandinControl::GetSizeMax(ULARGE_INTEGER* size)
{
    if (size)
        size->QuadPart = 0;
    return Log("IPersistStreamInit", "GetSizeMax", Json::MakeArray(), size ? S_OK : E_POINTER);
}

STDMETHODIMP StandinControl::InitNew()
{
    return Log("IPersistStreamInit", "InitNew", Json::MakeArray(), S_OK);
}

// ---- IConnectionPointContainer ---------------------------------------------

STDMETHODIMP StandinControl::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    if (points)
        *points = nullptr;
    return Log("IConnectionPointContainer", "EnumConnectionPoints", Json::MakeArray(), E_NOTIMPL);
}

STDMETHODIMP StandinControl::FindConnectionPoint(REFIID riid, IConnectionPoint** point)
{
    Json args = Json::MakeArray();
    args.Push(IidName(riid));
    if (!point)
        return Log("IConnectionPointContainer", "FindConnectionPoint", args, E_POINTER);
    *point = nullptr;
    if (IsEqualIID(riid, m_events.Iid()))
        *point = &m_events;
    else if (IsEqualIID(riid, IID_IPropertyNotifySink))
        *point = &m_propertyNotify;
    if (*point)
        (*point)->AddRef();
    return Log("IConnectionPointContainer", "FindConnectionPoint", args,
               *point ? S_OK : CONNECT_E_NOCONNECTION);
}

// ---- IProvideClassInfo2 ----------------------------------------------------

STDMETHODIMP StandinControl::GetClassInfo(ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return Log("IProvideClassInfo", "GetClassInfo", Json::MakeArray(), E_NOTIMPL);
}

STDMETHODIMP StandinControl::GetGUID(DWORD kind, GUID* guid)
{
    Json args = Json::MakeArray();
    args.Push((unsigned long)kind);
    if (!guid)
        return Log("IProvideClassInfo2", "GetGUID", args, E_POINTER);
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID)
        return Log("IProvideClassInfo2", "GetGUID", args, E_INVALIDARG);
    *guid = m_events.Iid();
    return Log("IProvideClassInfo2", "GetGUID", args, S_OK);
}

// ---- events, painting, window ----------------------------------------------

std::vector<HRESULT> StandinControl::FireEvent(DISPID dispid, VARIANTARG* args, UINT count)
{
    AddRef(); // a handler may close and release the control
    // The results are in a local, so they can be returned even if the Release below deletes the
    // control; nothing after it touches a member.
    std::vector<HRESULT> results = m_events.Fire(dispid, args, count);
    Release();
    return results;
}

// Queues work for a later turn of the message loop, where MessageWindowProc passes it to
// OnPrivateMessage. For that the message has to lie between kFirstPrivateMessage and 0xBFFF and
// differ from kDriverLine. Without a message window the request is dropped.
void StandinControl::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_messageWindow)
        PostMessageW(m_messageWindow, message, wParam, lParam);
}

void StandinControl::Redraw()
{
    // Painted at once, so that a screenshot taken after a driver command's
    // reply shows what the command changed.
    if (m_window)
        RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void StandinControl::OnContextMenu(POINT screenPoint)
{
    Json args = Json::MakeArray();
    args.Push(long(screenPoint.x));
    args.Push(long(screenPoint.y));
    m_journal.Add(m_object, "window", "WM_CONTEXTMENU", args);
}

Json StandinControl::WindowJson()
{
    if (!m_window)
        return Json();
    Json window = Json::MakeObject();
    RECT screen{};
    // These are screen coordinates, unlike the rectangles of SetObjectRects, which are relative to
    // the parent window.
    GetWindowRect(m_window, &screen);
    window.Set("hwnd", HandleJson(m_window));
    window.Set("parent", HandleJson(GetParent(m_window)));
    window.Set("screen", RectJson(screen));
    window.Set("visible", IsWindowVisible(m_window) != FALSE);
    return window;
}

Json StandinControl::StateJson()
{
    Json state = Json::MakeObject();
    state.Set("kind", m_kind);
    state.Set("instance", m_instance);
    state.Set("client_site", m_site != nullptr);
    state.Set("sinks", (unsigned long long)m_events.SinkCount());
    state.Set("window", WindowJson());
    state.Set("want_keys", m_wantKeys);
    // Last, so the members of the particular kind follow the common ones; one with the same name
    // would replace the common value.
    AddState(state);
    return state;
}

LRESULT CALLBACK StandinControl::ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE brings the control's pointer from CreateWindowExW. Messages that arrive before
    // it, or after DestroyControlWindow has cleared the slot, find null and get default handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<StandinControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCCREATE)
        self->m_window = window; // Paint may run before CreateWindowEx returns
    return self->OnControlMessage(message, wParam, lParam);
}

LRESULT StandinControl::OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = m_window;
    switch (message) {
    case WM_ERASEBKGND:
        // Claims that the background is done: WM_PAINT covers the whole client area, and erasing
        // it first would flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        // Paint off-screen, then copy: no flicker while tests take pictures.
        HDC memory = CreateCompatibleDC(dc);
        // At least 1 by 1, so that an empty client area still gets a bitmap to select. It is made
        // from dc because a fresh memory DC holds a monochrome bitmap, and one compatible with
        // that would have no colors.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right > 0 ? client.right : 1,
                                                client.bottom > 0 ? client.bottom : 1);
        HGDIOBJ old = SelectObject(memory, bitmap);
        Paint(memory, client);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // A bitmap must not be deleted while it is selected into a DC, so the old one goes back in
        // first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_SIZE:
        // The window class has no redraw-on-resize style, so without this a resize would repaint
        // just the newly uncovered part.
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE:
        // A container's dialog manager asks this. With m_wantKeys set by the "keys" command, Tab,
        // arrows and characters arrive here as messages; 0 leaves the dialog keys to the dialog.
        return m_wantKeys ? DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS : 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
        // Indexed by the distance from WM_KEYDOWN (0x100): WM_SYSKEYDOWN, 0x104, is entry 4. Entry
        // 3 would be WM_DEADCHAR, which has no case here, so the empty name is not used.
        static const char* names[] = {"WM_KEYDOWN", "WM_KEYUP",      "WM_CHAR",
                                      "",           "WM_SYSKEYDOWN", "WM_SYSKEYUP"};
        Json args = Json::MakeArray();
        args.Push((unsigned long long)wParam);
        args.Push((long long)lParam);
        m_journal.Add(m_object, "window", names[message - WM_KEYDOWN], args);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
        const char* name = message == WM_LBUTTONDOWN   ? "WM_LBUTTONDOWN"
                           : message == WM_LBUTTONUP   ? "WM_LBUTTONUP"
                           : message == WM_RBUTTONDOWN ? "WM_RBUTTONDOWN"
                                                       : "WM_RBUTTONUP";
        Json args = Json::MakeArray();
        // The casts through short keep the sign: a low word of 0xFFFB is -5, a point left of the
        // window, not 65531.
        args.Push(int(short(LOWORD(lParam))));
        args.Push(int(short(HIWORD(lParam))));
        m_journal.Add(m_object, "window", name, args);
        if (message == WM_LBUTTONDOWN) {
            SetFocus(window);
            OnLeftClick();
        }
        if (message == WM_RBUTTONUP) {
            // A control has its own menu: the right click never reaches the parent.
            POINT point{short(LOWORD(lParam)), short(HIWORD(lParam))};
            ClientToScreen(window, &point);
            OnContextMenu(point);
        }
        return 0;
    }
    case WM_CONTEXTMENU:
        // DefWindowProcW would pass this message up to the parent window.
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK StandinControl::MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<StandinControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kDriverLine) {
        // Takes ownership of the line at once, so it is freed even when no control is attached to
        // the window any more.
        std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lParam));
        if (self)
            self->OnDriverLine(*line);
        return 0;
    }
    // 0xC000 is where registered window messages begin, which are not the control's own. The
    // reference keeps the control alive if OnPrivateMessage leads the client to release it.
    if (self && message >= kFirstPrivateMessage && message < 0xC000) {
        self->AddRef();
        self->OnPrivateMessage(message, wParam, lParam);
        self->Release();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void StandinControl::OnDriverLine(const std::string& line)
{
    AddRef(); // the command may make the client release the control
    std::string reply = RunCommandLine(line);
    // Sent before Release, because m_link is destroyed together with the control.
    m_link.Send(reply);
    Release();
}

// ---- commands --------------------------------------------------------------

std::string StandinControl::RunCommandLine(const std::string& line)
{
    Json reply = Json::MakeObject();
    reply.Set("type", "reply");
    Json command;
    std::string error;
    // A line that does not parse, or is not an object, still gets a reply, with a null id because
    // none could be read.
    if (!Json::Parse(line, command, error) || !command.IsObject()) {
        reply.Set("id", Json());
        reply.Set("ok", false);
        reply.Set("error", "bad command: " + (error.empty() ? std::string("not an object") : error));
        return reply.Dump();
    }
    const Json* id = command.Find("id");
    // The id comes back as it was sent, whatever its JSON type, so the driver can match the reply
    // to its command.
    reply.Set("id", id ? *id : Json());
    std::string name = command.GetString("cmd");
    Json result = Json::MakeObject();
    bool known = true;
    if (name == "ping") {
        result.Set("kind", m_kind);
        result.Set("instance", m_instance);
    } else if (name == "go") {
        // End of the hello handshake; later a no-op.
    } else if (name == "journal") {
        // Sequence numbers start at 1, so the default of 0 asks for everything. "next" is the
        // value to send as "since" later to get just the newer entries.
        result.Set("entries", m_journal.Since(size_t(command.GetNumber("since", 0))));
        result.Set("next", (unsigned long long)m_journal.NextSeq());
    } else if (name == "clear_journal") {
        m_journal.Clear();
        result.Set("next", (unsigned long long)m_journal.NextSeq());
    } else if (name == "state") {
        result = StateJson();
    } else if (name == "features") {
        // The feature controls of the process the control lives in, as that
        // process's own browser would read them.
        Json ids = Json::MakeArray();
        Json results = Json::MakeArray();
        if (const Json* asked = command.Find("ids"); asked && asked->IsArray()) {
            for (const Json& id : asked->Items())
                ids.Push(id.AsNumber());
        } else {
            // Without a list the ids from 0 to FEATURE_ENTRY_COUNT - 1 are asked. In the reply,
            // "hr" runs parallel to "ids".
            for (int id = 0; id < FEATURE_ENTRY_COUNT; ++id)
                ids.Push(id);
        }
        for (const Json& id : ids.Items()) {
            const HRESULT hr =
                CoInternetIsFeatureEnabled(INTERNETFEATURELIST(int(id.AsNumber())), GET_FEATURE_FROM_PROCESS);
            results.Push(HrText(hr));
        }
        result.Set("ids", std::move(ids));
        result.Set("hr", std::move(results));
    } else if (name == "keys") {
        // Without "want" the command just reads the setting. A value of another type leaves it
        // unchanged and fails the command.
        if (const Json* want = command.Find("want")) {
            if (want->IsBool())
                m_wantKeys = want->AsBool();
            else
                error = "want: true or false";
        }
        result.Set("want", m_wantKeys);
    } else {
        known = RunKindCommand(name, command, result, error);
    }
    if (!known && error.empty())
        error = "unknown command: " + name;
    // Success depends on error alone, so the reply holds either "result" or "error"; whatever was
    // put in result before an error is dropped.
    reply.Set("ok", error.empty());
    if (error.empty())
        reply.Set("result", std::move(result));
    else
        reply.Set("error", error);
    return reply.Dump();
}

STDMETHODIMP StandinControl::Command(const char* commandJson, char** replyJson)
{
    if (!commandJson || !replyJson)
        return E_POINTER;
    *replyJson = nullptr;
    AddRef();
    std::string reply = RunCommandLine(commandJson);
    // This may delete the control, so the code after it uses locals and parameters, not members.
    Release();
    // One byte more for the terminating zero. If the allocation fails, the command has run all the
    // same and its reply is lost.
    auto* out = static_cast<char*>(CoTaskMemAlloc(reply.size() + 1));
    if (!out)
        return E_OUTOFMEMORY;
    std::memcpy(out, reply.c_str(), reply.size() + 1);
    *replyJson = out;
    return S_OK;
}
