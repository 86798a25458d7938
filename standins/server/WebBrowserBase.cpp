/*
 * Funnels both ways of calling a browser object, IDispatch::Invoke and the IWebBrowser2 table
 * entries, into one virtual Perform. Table entries pack their arguments into variants and go
 * through Table, while Invoke goes straight to Route; Route journals the call around Perform. A
 * derived class overrides Perform for what it knows and falls back to the one here, which keeps
 * switches, status text and named properties in memory. The typed helpers at the end turn variant
 * results back into the plain out-parameters of the table.
 */
#include "WebBrowserBase.h"

#include "Convert.h"

namespace {

// Names and dispids for late binding and for the journal. The last field is true for properties
// and false for methods.
const DispatchMember kBrowserMembers[] = {
    {"GoBack", BrowserDispid::GoBack, false},
    {"GoForward", BrowserDispid::GoForward, false},
    {"GoHome", BrowserDispid::GoHome, false},
    {"GoSearch", BrowserDispid::GoSearch, false},
    {"Navigate", BrowserDispid::Navigate, false},
    {"Refresh", BrowserDispid::Refresh, false},
    {"Refresh2", BrowserDispid::Refresh2, false},
    {"Stop", BrowserDispid::Stop, false},
    {"Application", BrowserDispid::Application, true},
    {"Parent", BrowserDispid::Parent, true},
    {"Container", BrowserDispid::Container, true},
    {"Document", BrowserDispid::Document, true},
    {"TopLevelContainer", BrowserDispid::TopLevelContainer, true},
    {"Type", BrowserDispid::Type, true},
    {"Left", BrowserDispid::Left, true},
    {"Top", BrowserDispid::Top, true},
    {"Width", BrowserDispid::Width, true},
    {"Height", BrowserDispid::Height, true},
    {"LocationName", BrowserDispid::LocationName, true},
    {"LocationURL", BrowserDispid::LocationURL, true},
    {"Busy", BrowserDispid::Busy, true},
    {"Quit", BrowserDispid::Quit, false},
    {"ClientToWindow", BrowserDispid::ClientToWindow, false},
    {"PutProperty", BrowserDispid::PutProperty, false},
    {"GetProperty", BrowserDispid::GetProperty, false},
    {"Name", BrowserDispid::Name, true},
    {"HWND", BrowserDispid::HWND, true},
    {"FullName", BrowserDispid::FullName, true},
    {"Path", BrowserDispid::Path, true},
    {"Visible", BrowserDispid::Visible, true},
    {"StatusBar", BrowserDispid::StatusBar, true},
    {"StatusText", BrowserDispid::StatusText, true},
    {"ToolBar", BrowserDispid::ToolBar, true},
    {"MenuBar", BrowserDispid::MenuBar, true},
    {"FullScreen", BrowserDispid::FullScreen, true},
    {"Navigate2", BrowserDispid::Navigate2, false},
    {"QueryStatusWB", BrowserDispid::QueryStatusWB, false},
    {"ExecWB", BrowserDispid::ExecWB, false},
    {"ShowBrowserBar", BrowserDispid::ShowBrowserBar, false},
    {"ReadyState", BrowserDispid::ReadyState, true},
    {"Offline", BrowserDispid::Offline, true},
    {"Silent", BrowserDispid::Silent, true},
    {"RegisterAsBrowser", BrowserDispid::RegisterAsBrowser, true},
    {"RegisterAsDropTarget", BrowserDispid::RegisterAsDropTarget, true},
    {"TheaterMode", BrowserDispid::TheaterMode, true},
    {"AddressBar", BrowserDispid::AddressBar, true},
    {"Resizable", BrowserDispid::Resizable, true},
};

// On/off properties that share one implementation in Perform, with their state in m_flags. ToolBar
// is not among them because its table entry is an int, read through GetLong.
bool IsSwitch(DISPID dispid)
{
    switch (dispid) {
    case BrowserDispid::Visible:
    case BrowserDispid::StatusBar:
    case BrowserDispid::MenuBar:
    case BrowserDispid::FullScreen:
    case BrowserDispid::Offline:
    case BrowserDispid::Silent:
    case BrowserDispid::RegisterAsBrowser:
    case BrowserDispid::RegisterAsDropTarget:
    case BrowserDispid::TheaterMode:
    case BrowserDispid::AddressBar:
    case BrowserDispid::Resizable:
        return true;
    default:
        return false;
    }
}

// Wraps a caller's BSTR so it can travel as a variant argument without a copy. The result must not
// be passed to VariantClear, which would free the caller's string, and is good only while that
// string lives.
VARIANT BorrowedString(BSTR text)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = text; // not owned: never cleared
    return v;
}

} // namespace

const DispatchMembers& BrowserMembers()
{
    // Built on first use and then shared by all browser objects. The count comes from the array's
    // size, so a new row needs no other change here.
    static const DispatchMembers members(kBrowserMembers, sizeof kBrowserMembers / sizeof kBrowserMembers[0]);
    return members;
}

// Every call comes through here whichever interface it used; iface only tells the journal which
// one. The entry is begun with the arguments before Perform and committed after it, so it records
// the outcome as well, failures included.
HRESULT WebBrowserBase::Route(const char* iface, DISPID dispid, CallKind kind,
                              const std::vector<const VARIANT*>& args, VARIANT* result)
{
    Journal& journal = BrowserJournal();
    Json argsJson = Json::MakeArray();
    for (const VARIANT* arg : args)
        argsJson.Push(VariantJson(arg));
    Json& entry = journal.Begin(BrowserLabel(), iface, BrowserMembers().Name(dispid), std::move(argsJson));
    entry.Set("dispid", long(dispid));
    entry.Set("kind", CallKindName(kind));
    AddRef(); // a navigation event may make the client let go of us
    HRESULT hr = Perform(dispid, kind, args, result);
    entry.Set("hr", HrText(hr));
    // A successful call may leave the result empty, as GetProperty does for an unknown name; then
    // no "result" is written.
    if (result && SUCCEEDED(hr) && V_VT(result) != VT_EMPTY)
        entry.Set("result", VariantJson(result));
    // Commit has to come before Release: that Release may be the last one, and it would destroy
    // the object through which the journal was reached.
    journal.Commit();
    Release();
    return hr;
}

// Path for the IWebBrowser2 entries. DISP_E_MEMBERNOTFOUND is an IDispatch answer, so table
// callers get E_NOTIMPL instead. The journal still shows the original code, as Route has committed
// by then.
HRESULT WebBrowserBase::Table(DISPID dispid, CallKind kind, const std::vector<const VARIANT*>& args,
                              VARIANT* result)
{
    HRESULT hr = Route("IWebBrowser2", dispid, kind, args, result);
    return hr == DISP_E_MEMBERNOTFOUND ? E_NOTIMPL : hr;
}

// Fallback for members that a derived class doesn't handle itself. Reads tolerate a null result
// and still succeed. Arguments are in declared order, and a put takes its value from the last one.
HRESULT WebBrowserBase::Perform(DISPID dispid, CallKind kind, const std::vector<const VARIANT*>& args,
                                VARIANT* result)
{
    if (IsSwitch(dispid)) {
        if (kind == CallKind::Put) {
            const VARIANT* value = args.empty() ? nullptr : Deref(args.back());
            VARIANT converted;
            VariantInit(&converted);
            // Converts into a separate variant, so the caller's argument stays as it was. An
            // integer 1 becomes VARIANT_TRUE and is stored as true; a missing or unconvertible
            // value leaves the old state in place.
            if (!value || FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(value), 0, VT_BOOL)))
                return DISP_E_TYPEMISMATCH;
            m_flags[dispid] = V_BOOL(&converted) != VARIANT_FALSE;
            return S_OK;
        }
        if (result) {
            V_VT(result) = VT_BOOL;
            auto found = m_flags.find(dispid);
            // A switch that was never put reads as off, except Visible, which starts on. Once put,
            // the stored value wins: Visible set to false then reads false.
            bool on = found != m_flags.end() ? found->second : dispid == BrowserDispid::Visible;
            V_BOOL(result) = on ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
    }
    switch (dispid) {
    case BrowserDispid::Type:
        if (kind == CallKind::Put)
            return DISP_E_MEMBERNOTFOUND;
        if (result) {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocString(L"HTML Document");
        }
        return S_OK;
    case BrowserDispid::Name:
        if (result) {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocString(L"Microsoft Web Browser Control");
        }
        return S_OK;
    case BrowserDispid::StatusText:
        if (kind == CallKind::Put) {
            // Read into a local first, so a value that isn't text leaves the present status text
            // untouched.
            std::wstring text;
            if (args.empty() || !VariantText(args.back(), text))
                return DISP_E_TYPEMISMATCH;
            m_statusText = text;
            return S_OK;
        }
        if (result) {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocStringLen(m_statusText.data(), UINT(m_statusText.size()));
        }
        return S_OK;
    case BrowserDispid::PutProperty: {
        std::wstring name;
        // Too few arguments and a name that isn't text get the same error.
        if (args.size() < 2 || !VariantText(args[0], name))
            return DISP_E_BADPARAMCOUNT;
        std::wstring value;
        VariantText(args[1], value);
        m_properties[name] = value;
        return S_OK;
    }
    case BrowserDispid::GetProperty: {
        std::wstring name;
        if (args.empty() || !VariantText(args[0], name))
            return DISP_E_BADPARAMCOUNT;
        auto found = m_properties.find(name);
        // An unknown name is no error: the call succeeds and result is left as the caller set it
        // up, so it has to be initialized beforehand.
        if (result && found != m_properties.end()) {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocStringLen(found->second.data(), UINT(found->second.size()));
        }
        return S_OK;
    }
    // Navigation and the other commands end here unless a derived class takes them. Table turns
    // this code into E_NOTIMPL; Invoke returns it as it is.
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

// ---- IDispatch -------------------------------------------------------------

STDMETHODIMP WebBrowserBase::GetTypeInfoCount(UINT* count)
{
    if (count)
        *count = 0;
    return count ? S_OK : E_POINTER;
}

STDMETHODIMP WebBrowserBase::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP WebBrowserBase::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    HRESULT hr = BrowserMembers().IdsOfNames(names, count, ids);
    Json args = Json::MakeArray();
    // The lookup has already run at this point, and its error is journaled too. The check on names
    // lets a null array be logged as an empty list.
    for (UINT i = 0; names && i < count; ++i)
        args.Push(Utf8(names[i]));
    Json& entry = BrowserJournal().Begin(BrowserLabel(), "IDispatch", "GetIDsOfNames", args);
    entry.Set("hr", HrText(hr));
    BrowserJournal().Commit();
    return hr;
}

// DISPPARAMS holds arguments last first, whereas Perform expects declared order, with
// PutProperty's name at args[0]; DeclaredArgs supplies that list. Unlike the table entries, this
// returns Route's code unchanged.
STDMETHODIMP WebBrowserBase::Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO*, UINT*)
{
    CallKind kind = BrowserMembers().KindOf(dispid, flags);
    // Stands in when the caller wants no result, so a property read still produces a value for the
    // journal. Clearing it afterwards frees any string or object reference it received; if it
    // wasn't used, clearing does nothing.
    VARIANT scratch;
    VariantInit(&scratch);
    HRESULT hr = Route("IDispatch", dispid, kind, DeclaredArgs(params), result ? result : &scratch);
    VariantClear(&scratch);
    return hr;
}

// ---- table entries with their own argument shapes --------------------------

HRESULT WebBrowserBase::Method0(DISPID dispid)
{
    return Table(dispid, CallKind::Method, {}, nullptr);
}

// The plain string is wrapped in a variant so that Perform sees the same argument layout as for
// Navigate2, with the address at args[0]. The wrapper is a local, so Perform may use the pointer
// only during the call.
STDMETHODIMP WebBrowserBase::Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                                      VARIANT* headers)
{
    VARIANT address = BorrowedString(url);
    return Table(BrowserDispid::Navigate, CallKind::Method, {&address, flags, target, postData, headers},
                 nullptr);
}

STDMETHODIMP WebBrowserBase::Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                                       VARIANT* headers)
{
    return Table(BrowserDispid::Navigate2, CallKind::Method, {url, flags, target, postData, headers},
                 nullptr);
}

STDMETHODIMP WebBrowserBase::Refresh2(VARIANT* level)
{
    return Table(BrowserDispid::Refresh2, CallKind::Method, {level}, nullptr);
}

STDMETHODIMP WebBrowserBase::ClientToWindow(int* cx, int* cy)
{
    return Table(BrowserDispid::ClientToWindow, CallKind::Method, {}, nullptr);
}

STDMETHODIMP WebBrowserBase::PutProperty(BSTR property, VARIANT value)
{
    VARIANT name = BorrowedString(property);
    return Table(BrowserDispid::PutProperty, CallKind::Method, {&name, &value}, nullptr);
}

// The out value is initialized first because Perform doesn't touch it for an unknown name, and
// Route then reads its type. The caller gets VT_EMPTY and S_OK in that case.
STDMETHODIMP WebBrowserBase::GetProperty(BSTR property, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    VARIANT name = BorrowedString(property);
    return Table(BrowserDispid::GetProperty, CallKind::Method, {&name}, value);
}

STDMETHODIMP WebBrowserBase::get_HWND(SHANDLE_PTR* out)
{
    if (!out)
        return E_POINTER;
    *out = 0;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = Table(BrowserDispid::HWND, CallKind::Get, {}, &result);
    // The window handle is expected as a 64-bit integer. A result of another type leaves *out at 0
    // even though the call succeeds.
    if (SUCCEEDED(hr) && V_VT(&result) == VT_I8)
        *out = SHANDLE_PTR(V_I8(&result));
    VariantClear(&result);
    return hr;
}

STDMETHODIMP WebBrowserBase::put_StatusText(BSTR value)
{
    VARIANT text = BorrowedString(value);
    return Table(BrowserDispid::StatusText, CallKind::Put, {&text}, nullptr);
}

// Reads through a local LONG, which GetLong sets to 0 before the call, so a failed read yields 0.
// A null out is accepted here, while the typed helpers return E_POINTER for it.
STDMETHODIMP WebBrowserBase::get_ToolBar(int* out)
{
    LONG value = 0;
    HRESULT hr = GetLong(BrowserDispid::ToolBar, &value);
    if (out)
        *out = int(value);
    return hr;
}

STDMETHODIMP WebBrowserBase::QueryStatusWB(OLECMDID command, OLECMDF* status)
{
    VARIANT id;
    VariantInit(&id);
    V_VT(&id) = VT_I4;
    V_I4(&id) = command;
    // No command state comes back through Table, so the status is cleared up front and the caller
    // finds no supported or enabled bit, whatever the return code.
    if (status)
        *status = OLECMDF(0);
    return Table(BrowserDispid::QueryStatusWB, CallKind::Method, {&id}, nullptr);
}

// The two enums travel as VT_I4 variants ahead of the caller's input, giving Perform the order
// command, option, input.
STDMETHODIMP WebBrowserBase::ExecWB(OLECMDID command, OLECMDEXECOPT option, VARIANT* in, VARIANT* out)
{
    VARIANT id, opt;
    VariantInit(&id);
    VariantInit(&opt);
    V_VT(&id) = VT_I4;
    V_I4(&id) = command;
    V_VT(&opt) = VT_I4;
    V_I4(&opt) = option;
    return Table(BrowserDispid::ExecWB, CallKind::Method, {&id, &opt, in}, nullptr);
}

STDMETHODIMP WebBrowserBase::ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT* size)
{
    return Table(BrowserDispid::ShowBrowserBar, CallKind::Method, {clsid, show, size}, nullptr);
}

// The state comes back as a number and is cast to the enum. For a frame, Perform supplies
// READYSTATE_COMPLETE, which is 4, and that is what arrives here.
STDMETHODIMP WebBrowserBase::get_ReadyState(READYSTATE* out)
{
    LONG value = 0;
    HRESULT hr = GetLong(BrowserDispid::ReadyState, &value);
    if (out)
        *out = READYSTATE(value);
    return hr;
}

// ---- typed property helpers ------------------------------------------------

HRESULT WebBrowserBase::GetDispatch(DISPID dispid, IDispatch** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = Table(dispid, CallKind::Get, {}, &result);
    if (SUCCEEDED(hr) && V_VT(&result) == VT_DISPATCH) {
        *out = V_DISPATCH(&result); // the reference passes to the caller
        // Marked empty so that VariantClear doesn't release the reference just handed over. A
        // result of another type keeps its tag and is freed there.
        V_VT(&result) = VT_EMPTY;
    }
    VariantClear(&result);
    return hr;
}

HRESULT WebBrowserBase::GetBool(DISPID dispid, VARIANT_BOOL* out)
{
    if (!out)
        return E_POINTER;
    *out = VARIANT_FALSE;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = Table(dispid, CallKind::Get, {}, &result);
    if (SUCCEEDED(hr) && V_VT(&result) == VT_BOOL)
        *out = V_BOOL(&result);
    VariantClear(&result);
    return hr;
}

// The variant lives on the stack for the length of the call and owns nothing, so it needs no
// clearing.
HRESULT WebBrowserBase::PutBool(DISPID dispid, VARIANT_BOOL value)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = value;
    return Table(dispid, CallKind::Put, {&v}, nullptr);
}

HRESULT WebBrowserBase::GetString(DISPID dispid, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = Table(dispid, CallKind::Get, {}, &result);
    if (SUCCEEDED(hr) && V_VT(&result) == VT_BSTR) {
        *out = V_BSTR(&result);
        // The string now belongs to the caller, who frees it with SysFreeString. Without this line
        // VariantClear would free it first and leave *out dangling.
        V_VT(&result) = VT_EMPTY;
    }
    VariantClear(&result);
    return hr;
}

HRESULT WebBrowserBase::GetLong(DISPID dispid, LONG* out)
{
    if (!out)
        return E_POINTER;
    *out = 0;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = Table(dispid, CallKind::Get, {}, &result);
    // Unlike the other getters this one converts, in place, so a short or a numeric string serves
    // as well as VT_I4, and an empty result becomes 0. If conversion fails, *out stays 0 and hr
    // still reports the call's own success.
    if (SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&result, &result, 0, VT_I4)))
        *out = V_I4(&result);
    VariantClear(&result);
    return hr;
}

// Counterpart of PutBool for integer properties. Perform finds the value as the last and only
// argument, just as for a put that arrives through Invoke.
HRESULT WebBrowserBase::PutLong(DISPID dispid, LONG value)
{
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return Table(dispid, CallKind::Put, {&v}, nullptr);
}
