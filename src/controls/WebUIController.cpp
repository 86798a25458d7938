/*
 * Connects an embedded browser to its host in two steps. SetWebBrowser subscribes this object to
 * the browser's events; from then on a navigate-complete event comes in through Invoke, and
 * InstallOnDocument makes the object the UI handler of the document concerned. The browser then
 * asks that handler about menus and host flags, and E_NOTIMPL answers leave it its defaults. The
 * border and scroll bar settings are read when GetHostInfo is called, so they must be set before
 * the document asks.
 */
#include "controls/WebUIController.h"

#include <exdispid.h>
#include <ocidl.h>

#include "base/ComPtr.h"
#include "framework/ErrorReport.h"

namespace {

// Not in the import libraries the client links.
constexpr IID kIID_ICustomDoc = {
    0x3050F3F0, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};

} // namespace

CWebUIController::~CWebUIController()
{
    SetWebBrowser(nullptr);
}

// The old browser is let go before the new one is taken, so the controller holds at most one
// reference. The caller must hold its own reference to `browser`: if it is the one already
// attached, it is released here before it is taken again.
HRESULT CWebUIController::SetWebBrowser(IWebBrowser2* browser)
{
    if (m_pWebBrowser) {
        ComPtr<IConnectionPointContainer> container;
        if (SUCCEEDED(m_pWebBrowser->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) &&
            container) {
            ComPtr<IConnectionPoint> point;
            // Unadvise needs the cookie that Advise gave for this same connection point.
            if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.Put())) && point)
                point->Unadvise(m_dwCookie);
        }
        m_dwCookie = 0;
        IWebBrowser2* previous = m_pWebBrowser;
        // Cleared before Release, so code that runs during the release already sees the controller
        // as detached.
        m_pWebBrowser = nullptr;
        previous->Release();
    }

    // Stored before subscribing: when a step below fails, the caller gets the error but the
    // browser stays attached and referenced until the next SetWebBrowser.
    m_pWebBrowser = browser;
    if (!browser)
        return S_OK;
    browser->AddRef();

    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = browser->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
    if (FAILED(hr) || !container)
        return hr;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.Put());
    if (SUCCEEDED(hr) && point)
        hr = point->Advise(static_cast<DWebBrowserEvents2*>(this), &m_dwCookie);
    return hr;
}

// Both bases carry an IUnknown, so that interface is given out through IDocHostUIHandler alone:
// COM compares identity by this pointer and must get the same one each time. IDispatch goes to the
// event base, the only one that has it.
STDMETHODIMP CWebUIController::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, DIID_DWebBrowserEvents2) || IsEqualIID(iid, IID_IDispatch))
        *out = static_cast<DWebBrowserEvents2*>(this);
    else if (IsEqualIID(iid, IID_IDocHostUIHandler) || IsEqualIID(iid, IID_IUnknown))
        *out = static_cast<IDocHostUIHandler*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

// The count starts at 0, as the dialog's ownership is not counted in it.
STDMETHODIMP_(ULONG) CWebUIController::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

STDMETHODIMP_(ULONG) CWebUIController::Release()
{
    // The storage is the dialog's: reaching 0 frees nothing.
    return static_cast<ULONG>(--m_cRef);
}

// Events arrive by identifier through Invoke, so no type information or names are offered.
STDMETHODIMP CWebUIController::GetTypeInfoCount(UINT*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                      EXCEPINFO*, UINT*)
{
    // A COM entry point: nothing may unwind into the browser.
    return AfxComBoundary(
        [&]() -> HRESULT {
            if (!params)
                return E_INVALIDARG;
            if (dispid != DISPID_NAVIGATECOMPLETE2)
                return S_OK;
            // Arguments arrive last first: [1] is the event's browser object.
            if (params->cArgs < 2 || params->rgvarg[1].vt != VT_DISPATCH)
                return E_INVALIDARG;
            // In a page with frames the event's object is the frame that navigated, so it is used
            // here rather than m_pWebBrowser.
            InstallOnDocument(params->rgvarg[1].pdispVal);
            return S_OK;
        },
        DISP_E_EXCEPTION);
}

// A UI handler belongs to one document and a navigation can bring a new one, so this runs again
// each time. A step that fails ends quietly: a document without ICustomDoc keeps the browser's own
// behaviour.
void CWebUIController::InstallOnDocument(IDispatch* browserObject)
{
    if (!browserObject)
        return;
    ComPtr<IWebBrowser2> browser;
    if (FAILED(browserObject->QueryInterface(IID_IWebBrowser2, browser.PutVoid())) || !browser)
        return;
    ComPtr<IDispatch> document;
    if (FAILED(browser->get_Document(document.Put())) || !document)
        return;
    ComPtr<ICustomDoc> custom;
    if (SUCCEEDED(document->QueryInterface(kIID_ICustomDoc, custom.PutVoid())) && custom)
        custom->SetUIHandler(static_cast<IDocHostUIHandler*>(this));
}

STDMETHODIMP CWebUIController::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*)
{
    // S_OK says that the host has dealt with the menu; E_NOTIMPL would bring back the browser's
    // own.
    return S_OK; // no context menu
}

STDMETHODIMP CWebUIController::GetHostInfo(DOCHOSTUIINFO* info)
{
    return AfxComBoundary([&]() -> HRESULT {
        if (info) {
            // Flags are only added, so what dwFlags already holds stays. With both settings at
            // their default TRUE nothing changes.
            if (!m_b3DBorder)
                info->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER;
            if (!m_bScrollBars)
                info->dwFlags |= DOCHOSTUIFLAG_SCROLL_NO;
        }
        return S_OK;
    });
}

STDMETHODIMP CWebUIController::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                      IOleInPlaceUIWindow*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::HideUI()
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::UpdateUI()
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::EnableModeless(BOOL)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::OnDocWindowActivate(BOOL)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::OnFrameWindowActivate(BOOL)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::TranslateAccelerator(LPMSG, const GUID*, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::GetOptionKeyPath(LPOLESTR*, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::GetDropTarget(IDropTarget*, IDropTarget**)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::GetExternal(IDispatch**)
{
    return E_NOTIMPL; // no host object for window.external
}

STDMETHODIMP CWebUIController::TranslateUrl(DWORD, LPWSTR, LPWSTR*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebUIController::FilterDataObject(IDataObject*, IDataObject**)
{
    return E_NOTIMPL;
}
