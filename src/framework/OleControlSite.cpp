/*
 * Hosts one ActiveX control in a dialog. Create makes a reference-counted site, which creates the
 * control, gives it its client site, size and starting properties, and activates it in place. The
 * control calls back on the nested interface classes, which reach the common state through m_site;
 * the site's QueryInterface chooses among them. ConnectSink and BindWnd attach event handlers and
 * a wrapper to the site. Close takes everything down once, and has to come before the last
 * Release, because the destructor neither closes the control nor disconnects the sinks.
 */
#include "framework/OleControlSite.h"

#include "framework/ControlClassSource.h"
#include "framework/DispatchCall.h"
#include "framework/ErrorReport.h"
#include "framework/OleControlWnd.h"

namespace {

constexpr long kHimetricPerInch = 2540;

// HIMETRIC units are hundredths of a millimetre. At 96 dpi a width of 96 pixels gives 2540 and one
// of 200 gives 5292, since MulDiv rounds to the nearest. The 96 stands in when there is no screen
// device context.
SIZEL PixelsToHimetric(int width, int height)
{
    int dpiX = 96;
    int dpiY = 96;
    if (HDC screen = ::GetDC(nullptr)) {
        dpiX = ::GetDeviceCaps(screen, LOGPIXELSX);
        dpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
    }
    return SIZEL{::MulDiv(width, kHimetricPerInch, dpiX), ::MulDiv(height, kHimetricPerInch, dpiY)};
}

} // namespace

// The caller owns one reference to the returned site and gets null when any required step failed.
COleControlSite* COleControlSite::Create(HWND dialog, UINT id, const CLSID& clsid, const RECT& rect,
                                         bool visible, const std::vector<Property>& properties,
                                         IClassFactory* factory)
{
    auto* site = new COleControlSite(dialog, id, rect);
    if (FAILED(site->CreateControl(clsid, factory, visible, properties))) {
        // Close comes before Release because a half-made control may already hold the client site,
        // and Close makes it give that up.
        site->Close();
        site->Release();
        return nullptr;
    }
    return site;
}

COleControlSite::COleControlSite(HWND dialog, UINT id, const RECT& rect)
    : m_hDialog(dialog),
      m_nID(id),
      m_rect(rect)
{
}

COleControlSite::~COleControlSite() = default;

// A failing step returns at once and leaves what was made so far in the members, where Close finds
// it.
HRESULT COleControlSite::CreateControl(const CLSID& clsid, IClassFactory* factory, bool visible,
                                       const std::vector<Property>& properties)
{
    HRESULT hr = AfxCreateControlObject(clsid, factory, m_control);
    if (FAILED(hr))
        return hr;
    hr = m_control.As(IID_IOleObject, m_oleObject);
    if (FAILED(hr))
        return hr;

    // Some controls want their site before they are initialised.
    DWORD misc = 0;
    // When the call fails misc normally stays 0, which selects the usual order: initialise first,
    // then hand over the site.
    m_oleObject->GetMiscStatus(DVASPECT_CONTENT, &misc);
    const bool siteFirst = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (siteFirst && FAILED(hr = m_oleObject->SetClientSite(&m_clientSite)))
        return hr;
    // InitNew sets the control's defaults, so it has to run before the template's properties are
    // put, or it could overwrite them.
    ComPtr<IPersistStreamInit> persist;
    if (SUCCEEDED(m_control.As(IID_IPersistStreamInit, persist)) && persist)
        persist->InitNew();
    if (!siteFirst && FAILED(hr = m_oleObject->SetClientSite(&m_clientSite)))
        return hr;
    SetExtentFromRect();

    // The properties a template stores are the control's state before it
    // is first shown. One the control does not know is skipped.
    m_control.As(IID_IDispatch, m_dispatch);
    for (const Property& property : properties) {
        try {
            DispatchPut(m_dispatch.Get(), property.name, property.value);
        } catch (const CDispatchException&) {
        }
    }

    // During this call the control normally asks the in-place site for its window, frame and
    // rectangle, and reports activation, which sets m_bInPlaceActive. The dialog handle and m_rect
    // must therefore be valid by now.
    hr = m_oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &m_clientSite, 0, m_hDialog, &m_rect);
    if (FAILED(hr))
        return hr;
    // A control that offers no in-place object or no window leaves m_hWndControl null. Creation
    // still succeeds, and the window steps are skipped.
    if (SUCCEEDED(m_oleObject.As(IID_IOleInPlaceObject, m_inPlaceObject)) && m_inPlaceObject)
        m_inPlaceObject->GetWindow(&m_hWndControl);
    if (m_hWndControl) {
        // The dialog finds the control by its identifier, like any child.
        ::SetWindowLongPtrW(m_hWndControl, GWLP_ID, static_cast<LONG_PTR>(m_nID));
        ::ShowWindow(m_hWndControl, visible ? SW_SHOWNA : SW_HIDE);
    }
    return S_OK;
}

// Only the size counts here. The control expects it in HIMETRIC, while m_rect is in pixels.
void COleControlSite::SetExtentFromRect()
{
    if (!m_oleObject)
        return;
    SIZEL extent = PixelsToHimetric(m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    m_oleObject->SetExtent(DVASPECT_CONTENT, &extent);
}

// IUnknown has to give the same pointer each time, since COM compares objects by it; here that is
// m_clientSite. IOleWindow goes to the in-place site, so its GetWindow gives the dialog and not
// the top-level window. The single AddRef on the site stands for whichever nested object was
// handed out.
HRESULT COleControlSite::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
        *out = static_cast<IOleClientSite*>(&m_clientSite);
    else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite))
        *out = static_cast<IOleInPlaceSite*>(&m_inPlaceSite);
    else if (IsEqualIID(iid, IID_IOleInPlaceUIWindow) || IsEqualIID(iid, IID_IOleInPlaceFrame))
        *out = static_cast<IOleInPlaceFrame*>(&m_frame);
    else if (IsEqualIID(iid, IID_IOleControlSite))
        *out = static_cast<IOleControlSite*>(&m_controlSite);
    else if (IsEqualIID(iid, IID_IDispatch))
        *out = static_cast<IDispatch*>(&m_ambient);
    else if (IsEqualIID(iid, IID_IOleCommandTarget))
        *out = static_cast<IOleCommandTarget*>(&m_commandTarget);
    else if (IsEqualIID(iid, IID_IServiceProvider))
        *out = static_cast<IServiceProvider*>(&m_serviceProvider);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG COleControlSite::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG COleControlSite::Release()
{
    // Copied to a local, because no member may be read after the delete.
    const LONG count = --m_cRef;
    if (count == 0)
        delete this;
    return static_cast<ULONG>(count);
}

void COleControlSite::MoveControl(const RECT& rect, bool repaint)
{
    // Compared before m_rect is overwritten. Going from (0, 0, 100, 50) to (10, 10, 110, 60) keeps
    // 100 by 50, so the extent is left alone.
    const bool resized = rect.right - rect.left != m_rect.right - m_rect.left ||
                         rect.bottom - rect.top != m_rect.bottom - m_rect.top;
    m_rect = rect;
    if (m_bClosed)
        return;
    if (resized)
        SetExtentFromRect();
    if (m_inPlaceObject)
        m_inPlaceObject->SetObjectRects(&m_rect, &m_rect);
    else if (m_hWndControl)
        ::MoveWindow(m_hWndControl, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     repaint);
    // SetObjectRects takes no repaint flag, so the request is met by invalidating the window.
    if (repaint && m_hWndControl)
        ::InvalidateRect(m_hWndControl, nullptr, TRUE);
}

// A null source stands for the control's default event interface. On failure the control stays as
// it was, without these events.
HRESULT COleControlSite::ConnectSink(const IID* source, CWnd* target, std::vector<CEventSinkEntry> entries)
{
    if (m_bClosed || !m_control)
        return E_UNEXPECTED;
    IID iid = {};
    if (source) {
        iid = *source;
    } else {
        const HRESULT hr = FindDefaultSourceInterface(m_control.Get(), &iid);
        if (FAILED(hr))
            return hr;
    }
    CEventSink* sink = CEventSink::Create(iid, target, std::move(entries));
    // The sink joins m_sinks only once it is connected, and Close releases it from there. One that
    // could not connect is released here instead.
    const HRESULT hr = sink->Connect(m_control.Get());
    if (FAILED(hr)) {
        sink->Disconnect();
        sink->Release();
        return hr;
    }
    m_sinks.push_back(sink);
    return S_OK;
}

// One wrapper at a time: a second is refused until the first is unbound. The pointer is not owned,
// so a wrapper that is destroyed before the site closes has to call UnbindWnd first, or Close
// would call into a dead object.
bool COleControlSite::BindWnd(COleControlWnd* wnd)
{
    if (m_bClosed || m_pWnd || !wnd)
        return false;
    m_pWnd = wnd;
    return true;
}

void COleControlSite::UnbindWnd(COleControlWnd* wnd)
{
    // A wrapper whose BindWnd was refused can call this without detaching the one that is bound.
    if (m_pWnd == wnd)
        m_pWnd = nullptr;
}

// IsChild covers descendants at any depth. Close clears m_hWndControl, so a closed site owns no
// window.
bool COleControlSite::OwnsWindow(HWND window) const noexcept
{
    return m_hWndControl && window && (window == m_hWndControl || ::IsChild(m_hWndControl, window));
}

// Offers a keyboard message to the control. S_FALSE means it was not used, and is also the answer
// when the site is closed or the control has no active object.
HRESULT COleControlSite::TranslateAccelerator(MSG* msg)
{
    if (m_bClosed || !msg)
        return S_FALSE;
    // A reference of its own for the length of the call: the control may call SetActiveObject from
    // inside it and so replace m_activeObject.
    ComPtr<IOleInPlaceActiveObject> active =
        ComPtr<IOleInPlaceActiveObject>::FromBorrowed(m_activeObject.Get());
    // A control that has not named an active object through the frame is asked for one directly.
    if (!active && m_control)
        m_control->QueryInterface(IID_IOleInPlaceActiveObject, active.PutVoid());
    return active ? active->TranslateAccelerator(msg) : S_FALSE;
}

// The order matters. The wrapper hears of it first, while the control still works; the sinks go
// next, so that shutting the control down does not raise events in the target; then the control is
// deactivated, closed and parted from its site, and the interface pointers are dropped last.
void COleControlSite::Close()
{
    if (m_bClosed)
        return;
    // Set before any call out, so a nested Close returns at once and the methods that test the
    // flag refuse new work from here on.
    m_bClosed = true;
    // Calls out below may release the control's references to this site.
    AddRef();
    if (m_pWnd) {
        // The close handler is the wrapper owner's code; the control must be
        // closed whatever it does.
        try {
            m_pWnd->OnControlClosing();
        } catch (...) {
            AfxReportCurrentException();
        }
    }
    for (CEventSink* sink : m_sinks) {
        sink->Disconnect();
        sink->Release();
    }
    m_sinks.clear();
    // A control that has already deactivated itself cleared the flag through OnInPlaceDeactivate
    // and is not asked again.
    if (m_inPlaceObject && m_bInPlaceActive)
        m_inPlaceObject->InPlaceDeactivate();
    if (m_oleObject) {
        m_oleObject->Close(OLECLOSE_NOSAVE);
        m_oleObject->SetClientSite(nullptr);
    }
    // Tested again, because the wrapper may have unbound itself during the calls above.
    if (m_pWnd) {
        m_pWnd->OnControlClosed();
        m_pWnd = nullptr;
    }
    m_hWndControl = nullptr;
    m_activeObject.Reset();
    m_inPlaceObject.Reset();
    m_dispatch.Reset();
    m_oleObject.Reset();
    m_control.Reset();
    // Balances the AddRef above. It may delete the site when nobody else holds a reference, so no
    // member may be used after it.
    Release();
}

// IOleClientSite

STDMETHODIMP COleControlSite::ClientSite::SaveObject()
{
    return E_NOTIMPL;
}

// The out pointer is cleared although the call fails, as COM callers expect.
STDMETHODIMP COleControlSite::ClientSite::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker)
        *moniker = nullptr;
    return E_NOTIMPL;
}

// The dialog does not offer its controls as an OLE container, so a control cannot list its
// siblings this way.
STDMETHODIMP COleControlSite::ClientSite::GetContainer(IOleContainer** container)
{
    if (container)
        *container = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP COleControlSite::ClientSite::ShowObject()
{
    return S_OK;
}

STDMETHODIMP COleControlSite::ClientSite::OnShowWindow(BOOL)
{
    return S_OK;
}

STDMETHODIMP COleControlSite::ClientSite::RequestNewObjectLayout()
{
    return E_NOTIMPL;
}

// IOleInPlaceSite

STDMETHODIMP COleControlSite::InPlaceSite::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = m_site.m_hDialog;
    return S_OK;
}

STDMETHODIMP COleControlSite::InPlaceSite::ContextSensitiveHelp(BOOL)
{
    return E_NOTIMPL;
}

// S_FALSE refuses, so the control cannot become active again once Close has begun.
STDMETHODIMP COleControlSite::InPlaceSite::CanInPlaceActivate()
{
    return m_site.m_bClosed ? S_FALSE : S_OK;
}

STDMETHODIMP COleControlSite::InPlaceSite::OnInPlaceActivate()
{
    // Close reads this flag to decide whether the control still has to be deactivated.
    m_site.m_bInPlaceActive = true;
    return S_OK;
}

STDMETHODIMP COleControlSite::InPlaceSite::OnUIActivate()
{
    return S_OK;
}

STDMETHODIMP COleControlSite::InPlaceSite::GetWindowContext(IOleInPlaceFrame** frame,
                                                            IOleInPlaceUIWindow** document, LPRECT position,
                                                            LPRECT clip, LPOLEINPLACEFRAMEINFO info)
{
    return AfxComBoundary([&]() -> HRESULT {
        if (!frame || !document || !position || !clip || !info)
            return E_POINTER;
        *frame = &m_site.m_frame;
        // The frame pointer now belongs to the control, which has to release it; the reference is
        // counted on the site.
        m_site.AddRef();
        // The dialog is frame and document at once: no separate document window.
        *document = nullptr;
        *position = m_site.m_rect;
        *clip = m_site.m_rect;
        info->fMDIApp = FALSE;
        // The top-level window above the dialog, the same one that Frame::GetWindow reports.
        info->hwndFrame = ::GetAncestor(m_site.m_hDialog, GA_ROOT);
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    });
}

STDMETHODIMP COleControlSite::InPlaceSite::Scroll(SIZE)
{
    return E_NOTIMPL;
}

STDMETHODIMP COleControlSite::InPlaceSite::OnUIDeactivate(BOOL)
{
    return S_OK;
}

STDMETHODIMP COleControlSite::InPlaceSite::OnInPlaceDeactivate()
{
    m_site.m_bInPlaceActive = false;
    return S_OK;
}

STDMETHODIMP COleControlSite::InPlaceSite::DiscardUndoState()
{
    return E_NOTIMPL;
}

STDMETHODIMP COleControlSite::InPlaceSite::DeactivateAndUndo()
{
    return E_NOTIMPL;
}

STDMETHODIMP COleControlSite::InPlaceSite::OnPosRectChange(LPCRECT position)
{
    return AfxComBoundary([&]() -> HRESULT {
        // The control asked for another rectangle: it gets it.
        if (!position)
            return E_POINTER;
        // Stored first, so that a later GetWindowContext or MoveControl starts from the new
        // rectangle. Until activation has returned there is no m_inPlaceObject, and storing it is
        // all that happens.
        m_site.m_rect = *position;
        if (m_site.m_inPlaceObject)
            m_site.m_inPlaceObject->SetObjectRects(&m_site.m_rect, &m_site.m_rect);
        return S_OK;
    });
}

// IOleInPlaceFrame

STDMETHODIMP COleControlSite::Frame::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = ::GetAncestor(m_site.m_hDialog, GA_ROOT);
    return S_OK;
}

STDMETHODIMP COleControlSite::Frame::ContextSensitiveHelp(BOOL)
{
    return E_NOTIMPL;
}

// There is no room for a control's toolbars around the dialog, so this and RequestBorderSpace both
// refuse.
STDMETHODIMP COleControlSite::Frame::GetBorder(LPRECT)
{
    return INPLACE_E_NOTOOLSPACE;
}

STDMETHODIMP COleControlSite::Frame::RequestBorderSpace(LPCBORDERWIDTHS)
{
    return INPLACE_E_NOTOOLSPACE;
}

STDMETHODIMP COleControlSite::Frame::SetBorderSpace(LPCBORDERWIDTHS)
{
    return E_NOTIMPL;
}

// The object named here is the one the site's TranslateAccelerator offers keys to; null clears it.
STDMETHODIMP COleControlSite::Frame::SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR)
{
    // Kept until the control names another one (or none) or closes.
    m_site.m_activeObject = ComPtr<IOleInPlaceActiveObject>::FromBorrowed(object);
    return S_OK;
}

// Menus are not merged with the control's, so the three menu methods decline.
STDMETHODIMP COleControlSite::Frame::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS)
{
    return E_NOTIMPL;
}

STDMETHODIMP COleControlSite::Frame::SetMenu(HMENU, HOLEMENU, HWND)
{
    return E_NOTIMPL;
}

STDMETHODIMP COleControlSite::Frame::RemoveMenus(HMENU)
{
    return E_NOTIMPL;
}

// Answers success although the text is dropped, so a control that reports its status sees no
// error.
STDMETHODIMP COleControlSite::Frame::SetStatusText(LPCOLESTR)
{
    return S_OK;
}

STDMETHODIMP COleControlSite::Frame::EnableModeless(BOOL)
{
    return S_OK;
}

STDMETHODIMP COleControlSite::Frame::TranslateAccelerator(LPMSG, WORD)
{
    return S_FALSE;
}

// IOleControlSite

STDMETHODIMP COleControlSite::ControlSite::OnControlInfoChanged()
{
    return S_OK;
}

STDMETHODIMP COleControlSite::ControlSite::LockInPlaceActive(BOOL)
{
    return S_OK;
}

STDMETHODIMP COleControlSite::ControlSite::GetExtendedControl(IDispatch** object)
{
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP COleControlSite::ControlSite::TransformCoords(POINTL*, POINTF*, DWORD)
{
    return E_NOTIMPL;
}

// S_FALSE tells the control that the site did not use the key, so the control goes on handling it.
STDMETHODIMP COleControlSite::ControlSite::TranslateAccelerator(MSG*, DWORD)
{
    return S_FALSE;
}

STDMETHODIMP COleControlSite::ControlSite::OnFocus(BOOL)
{
    return S_OK;
}

STDMETHODIMP COleControlSite::ControlSite::ShowPropertyFrame()
{
    return E_NOTIMPL;
}

// Ambient properties

STDMETHODIMP COleControlSite::Ambient::GetTypeInfoCount(UINT* count)
{
    if (count)
        *count = 0;
    return S_OK;
}

STDMETHODIMP COleControlSite::Ambient::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

// Ambient properties have fixed DISPIDs, so a control can read them through Invoke without looking
// up a name.
STDMETHODIMP COleControlSite::Ambient::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

STDMETHODIMP COleControlSite::Ambient::Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS*,
                                              VARIANT* result, EXCEPINFO*, UINT*)
{
    return AfxComBoundary([&]() -> HRESULT {
        // Tested as a bit, because a caller may combine DISPATCH_METHOD with DISPATCH_PROPERTYGET.
        if (!(flags & DISPATCH_PROPERTYGET) || !result)
            return DISP_E_MEMBERNOTFOUND;
        switch (dispid) {
        case DISPID_AMBIENT_USERMODE:
            // True means the control is running, not being edited in a designer.
            result->vt = VT_BOOL;
            result->boolVal = VARIANT_TRUE;
            return S_OK;
        case DISPID_AMBIENT_UIDEAD:
        case DISPID_AMBIENT_SHOWGRABHANDLES:
        case DISPID_AMBIENT_SHOWHATCHING:
        case DISPID_AMBIENT_MESSAGEREFLECT:
            result->vt = VT_BOOL;
            result->boolVal = VARIANT_FALSE;
            return S_OK;
        case DISPID_AMBIENT_LOCALEID:
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(::GetUserDefaultLCID());
            return S_OK;
        default:
            // The usual reply for an ambient property the host does not have; the control then
            // uses its own default.
            return DISP_E_MEMBERNOTFOUND;
        }
    });
}

// IOleCommandTarget

STDMETHODIMP COleControlSite::CommandTarget::QueryStatus(const GUID* group, ULONG count, OLECMD* commands,
                                                         OLECMDTEXT* text)
{
    return AfxComBoundary([&]() -> HRESULT {
        // m_pWnd stays set until the end of Close, so m_bClosed is tested as well: from the start
        // of Close the wrapper gets no more commands, and the static default answers, as it does
        // when no wrapper is bound.
        if (COleControlWnd* wnd = m_site.m_bClosed ? nullptr : m_site.m_pWnd)
            return wnd->QueryCommandStatus(group, count, commands, text);
        return COleControlWnd::DefaultQueryCommandStatus(group, count, commands, text);
    });
}

STDMETHODIMP COleControlSite::CommandTarget::Exec(const GUID* group, DWORD id, DWORD options, VARIANT* in,
                                                  VARIANT* out)
{
    return AfxComBoundary([&]() -> HRESULT {
        // Chosen in the same way as in QueryStatus, so the party that reports on a command is also
        // the one that runs it.
        if (COleControlWnd* wnd = m_site.m_bClosed ? nullptr : m_site.m_pWnd)
            return wnd->ExecCommand(group, id, options, in, out);
        return COleControlWnd::DefaultExecCommand(group);
    });
}

// IServiceProvider

STDMETHODIMP COleControlSite::ServiceProvider::QueryService(REFGUID service, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The command target is the one service offered, but iid may then name any interface the site
    // has. QueryInterface adds the reference the caller has to release.
    if (!IsEqualGUID(service, IID_IOleCommandTarget))
        return E_NOINTERFACE;
    return m_site.QueryInterface(iid, out);
}
