/*
 * Receives the events of a Flash player and a web browser through IDispatch::Invoke, unpacks their
 * arguments and prints what arrived. Arg finds an argument by its declared position and Text makes
 * it printable, and a missing one becomes a marker instead of a crash. Some events also cause
 * action: an FSCommand can call back into the movie, a navigation can be cancelled, and a
 * completed one puts the sink's HostUiHandler on the new document, which then consults it about
 * context menus and appearance.
 */
#include "HostSinks.h"

#include <exdisp.h>
#include <exdispid.h>

#include <string>

#include "../server/StandinApi.h"
#include "HostOutput.h"

namespace {

std::wstring Text(const VARIANT* v)
{
    // Automation callers may wrap a value in a by-reference VARIANT, as the browser does with its
    // URL, so the wrappers are peeled off until the real value or a null pointer remains.
    while (v && V_VT(v) == (VT_VARIANT | VT_BYREF))
        v = V_VARIANTREF(v);
    if (!v)
        return L"<null>";
    // A null BSTR is a valid empty string, hence the check before constructing. Taking the length
    // from SysStringLen keeps embedded null characters.
    if (V_VT(v) == VT_BSTR)
        return V_BSTR(v) ? std::wstring(V_BSTR(v), SysStringLen(V_BSTR(v))) : std::wstring();
    if (V_VT(v) == (VT_BSTR | VT_BYREF))
        return V_BSTRREF(v) && *V_BSTRREF(v) ? *V_BSTRREF(v) : L"";
    return L"<vt " + std::to_wstring(V_VT(v)) + L">";
}

// The argument at declared position `index` of `count` (DISPPARAMS holds them last first).
const VARIANT* Arg(DISPPARAMS* params, UINT index)
{
    // The bound must be tested before the subtraction below, which is unsigned and would wrap.
    // With 7 arguments, index 1 reads rgvarg[5] and index 6 reads rgvarg[0].
    if (!params || index >= params->cArgs)
        return nullptr;
    return &params->rgvarg[params->cArgs - 1 - index];
}

// Calls the movie synchronously with an empty argument list, then prints either the returned text
// or the failure code with the player's description.
void CallMovie(IDispatch* player, const std::wstring& name)
{
    std::wstring request =
        L"<invoke name=\"" + name + L"\" returntype=\"xml\"><arguments></arguments></invoke>";
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_BSTR;
    V_BSTR(&arg) = SysAllocString(request.c_str());
    DISPPARAMS params{&arg, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    // Zeroed so that the strings can be freed unconditionally at the end: SysFreeString accepts
    // null, and a successful call may leave them unset.
    EXCEPINFO exception{};
    HRESULT hr = player->Invoke(198, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                &exception, nullptr);
    if (SUCCEEDED(hr))
        Say(L"CallFunction " + name + L" -> " + Text(&result));
    else
        Say("CallFunction " + Narrow(name) + " failed " + Hex(hr) + " " +
            Narrow(exception.bstrDescription ? exception.bstrDescription : L""));
    // The caller owns the argument, the result and the exception strings after Invoke, so all are
    // released here on success and failure alike. Clearing arg also frees the request BSTR.
    VariantClear(&arg);
    VariantClear(&result);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

} // namespace

STDMETHODIMP DispatchSink::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Connection points ask a sink for the event interface itself. Because that is a
    // dispinterface, the plain IDispatch pointer serves for it.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, m_events)) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) DispatchSink::Release()
{
    // The count is kept in a local because m_refs is gone once the object has deleted itself.
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0)
        delete this;
    return ULONG(refs);
}

STDMETHODIMP DispatchSink::GetTypeInfoCount(UINT* count)
{
    if (count)
        *count = 0;
    return S_OK;
}

STDMETHODIMP DispatchSink::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

FlashSink::FlashSink(IDispatch* player) : DispatchSink(DIID_ShockwaveFlashEvents), m_player(player) {}

STDMETHODIMP FlashSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                               UINT*)
{
    if (dispid == 150) { // FSCommand(command, args)
        std::wstring command = Text(Arg(params, 0)), args = Text(Arg(params, 1));
        Say(L"FSCommand " + command + L"|" + args);
        // The call runs inside the event handler, before the player gets control back, so its
        // output follows the FSCommand line directly. An FSCommand of "call" with "start" prints
        // "FSCommand call|start" and then the outcome of calling start.
        if (command == L"call")
            CallMovie(m_player, args);
    } else if (dispid == 197) { // FlashCall(request)
        Say(L"FlashCall " + Text(Arg(params, 0)));
    } else {
        Say("flash event " + std::to_string(long(dispid)));
    }
    return S_OK;
}

BrowserSink::BrowserSink() : DispatchSink(DIID_DWebBrowserEvents2), m_handler(new HostUiHandler()) {}

BrowserSink::~BrowserSink()
{
    // Gives up only the creation reference; the handler lives on while a document still holds one.
    m_handler->Release();
}

STDMETHODIMP BrowserSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                 UINT*)
{
    if (dispid == DISPID_BEFORENAVIGATE2 && params && params->cArgs == 7) {
        std::wstring url = Text(Arg(params, 1));
        // Cancel is declared last of the seven parameters, so it sits first in the reversed array.
        // The count check in the condition guarantees that it exists.
        VARIANT* cancel = &params->rgvarg[0];
        // The client's rule: its private app: addresses never navigate.
        bool isApp = url.compare(0, 4, L"app:") == 0;
        if (isApp && V_VT(cancel) == (VT_BOOL | VT_BYREF))
            *V_BOOLREF(cancel) = VARIANT_TRUE;
        Say(L"BeforeNavigate2 " + url + (isApp ? L" cancelled" : L""));
    } else if (dispid == DISPID_NAVIGATECOMPLETE2 && params && params->cArgs == 2) {
        std::wstring url = Text(Arg(params, 1));
        const VARIANT* browser = Arg(params, 0);
        // Reported unchanged when the first argument carries no browser object; otherwise each
        // step below overwrites it, so the printed code is that of the last step reached.
        HRESULT hr = E_INVALIDARG;
        if (V_VT(browser) == VT_DISPATCH && V_DISPATCH(browser)) {
            // As the client's UI controller does: our handler on every document.
            IWebBrowser2* web = nullptr;
            hr = V_DISPATCH(browser)->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&web));
            if (SUCCEEDED(hr)) {
                IDispatch* document = nullptr;
                hr = web->get_Document(&document);
                if (SUCCEEDED(hr) && document) {
                    ICustomDoc* custom = nullptr;
                    hr = document->QueryInterface(IID_ICustomDoc, reinterpret_cast<void**>(&custom));
                    if (SUCCEEDED(hr)) {
                        hr = custom->SetUIHandler(m_handler);
                        custom->Release();
                    }
                    document->Release();
                } else if (SUCCEEDED(hr)) {
                    // Success without a document is told apart from an installed handler, which
                    // would print S_OK.
                    hr = S_FALSE;
                }
                web->Release();
            }
        }
        Say(Narrow(L"NavigateComplete2 " + url) + " handler " + Hex(hr));
    } else if (dispid == DISPID_DOCUMENTCOMPLETE && params && params->cArgs == 2) {
        Say(L"DocumentComplete " + Text(Arg(params, 1)));
    }
    return S_OK;
}

STDMETHODIMP HostUiHandler::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDocHostUIHandler)) {
        *ppv = static_cast<IDocHostUIHandler*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) HostUiHandler::Release()
{
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0)
        delete this;
    return ULONG(refs);
}

STDMETHODIMP HostUiHandler::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*)
{
    // S_OK tells the browser that the host has dealt with the menu, so its built-in one does not
    // appear.
    return S_OK;
}

STDMETHODIMP HostUiHandler::GetHostInfo(DOCHOSTUIINFO* info)
{
    // The flags are added to those already set, turning off the 3D border and the scroll bars.
    if (info)
        info->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
    return S_OK;
}
