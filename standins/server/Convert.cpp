/*
 * Turns COM values into the UTF-8 text and JSON used by the journal and the driver, and turns text
 * back into wide strings and BSTRs. The text functions are the base on which the others build.
 * Variants pass through Deref first, and the DISPPARAMS helpers undo the reversed argument order
 * so that position 0 is the first declared argument. Missing values become JSON null, an empty
 * string or false rather than an error.
 */
#include "Convert.h"

#include "Journal.h"

#include <ocidl.h>
#include <olectl.h>
#include <exdisp.h>
#include <mshtmhst.h>

#include <cstdio>

#include "StandinApi.h"

// A negative length means that the text ends at its null terminator; with a given length, embedded
// nulls are converted like other characters.
std::string Utf8(const wchar_t* text, int length)
{
    if (!text)
        return {};
    if (length < 0)
        length = int(wcslen(text));
    // A zero length must not reach WideCharToMultiByte, which treats it as an error.
    if (length == 0)
        return {};
    // The first call only measures, the second one writes. As the length is passed explicitly, no
    // terminator is counted or written: a single U+00E9 gives a size of 2, and the string holds
    // just those two bytes.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string Utf8(const std::wstring& text)
{
    return Utf8(text.c_str(), int(text.size()));
}

std::string BstrUtf8(BSTR text)
{
    // The length comes from the BSTR's own prefix, not from a search for the terminator.
    return text ? Utf8(text, int(SysStringLen(text))) : std::string();
}

std::wstring Wide(const std::string& utf8)
{
    // MultiByteToWideChar also rejects a zero length. Otherwise the same two steps follow as in
    // Utf8: measure, then fill.
    if (utf8.empty())
        return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), size);
    return out;
}

BSTR AllocBstr(const std::string& utf8)
{
    std::wstring wide = Wide(utf8);
    // The caller owns the result and frees it with SysFreeString. Empty text gives a BSTR of
    // length 0, not a null pointer.
    return SysAllocStringLen(wide.data(), UINT(wide.size()));
}

std::string HrText(HRESULT hr)
{
    // Ten characters and the terminator need 11 bytes, so 16 are enough.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(hr));
    return buffer;
}

std::string GuidText(REFGUID guid)
{
    // The braced form of a GUID has 38 characters plus the terminator, which fits in 64.
    wchar_t buffer[64];
    StringFromGUID2(guid, buffer, 64);
    return Utf8(buffer);
}

std::string IidName(REFIID iid)
{
    static const struct {
        const IID* iid;
        const char* name;
    } names[] = {
        {&IID_IUnknown, "IUnknown"},
        {&IID_IDispatch, "IDispatch"},
        {&IID_IOleObject, "IOleObject"},
        {&IID_IOleWindow, "IOleWindow"},
        {&IID_IOleInPlaceObject, "IOleInPlaceObject"},
        {&IID_IOleInPlaceObjectWindowless, "IOleInPlaceObjectWindowless"},
        {&IID_IOleInPlaceActiveObject, "IOleInPlaceActiveObject"},
        {&IID_IOleControl, "IOleControl"},
        {&IID_IViewObject, "IViewObject"},
        {&IID_IViewObject2, "IViewObject2"},
        {&IID_IViewObjectEx, "IViewObjectEx"},
        {&IID_IPersist, "IPersist"},
        {&IID_IPersistStreamInit, "IPersistStreamInit"},
        {&IID_IPersistStream, "IPersistStream"},
        {&IID_IPersistStorage, "IPersistStorage"},
        {&IID_IPersistPropertyBag, "IPersistPropertyBag"},
        {&IID_IConnectionPointContainer, "IConnectionPointContainer"},
        {&IID_IConnectionPoint, "IConnectionPoint"},
        {&IID_IProvideClassInfo, "IProvideClassInfo"},
        {&IID_IProvideClassInfo2, "IProvideClassInfo2"},
        {&IID_IQuickActivate, "IQuickActivate"},
        {&IID_IDataObject, "IDataObject"},
        {&IID_IOleCommandTarget, "IOleCommandTarget"},
        {&IID_IMarshal, "IMarshal"},
        {&IID_IRunnableObject, "IRunnableObject"},
        {&IID_IOleCache, "IOleCache"},
        {&IID_IOleLink, "IOleLink"},
        {&IID_ISpecifyPropertyPages, "ISpecifyPropertyPages"},
        {&IID_IPointerInactive, "IPointerInactive"},
        {&IID_IPropertyNotifySink, "IPropertyNotifySink"},
        {&IID_IWebBrowser, "IWebBrowser"},
        {&IID_IWebBrowserApp, "IWebBrowserApp"},
        {&IID_IWebBrowser2, "IWebBrowser2"},
        {&DIID_DWebBrowserEvents2, "DWebBrowserEvents2"},
        {&IID_ICustomDoc, "ICustomDoc"},
        {&IID_IDocHostUIHandler, "IDocHostUIHandler"},
        {&IID_IStandinDriven, "IStandinDriven"},
        {&DIID_ShockwaveFlashEvents, "ShockwaveFlashEvents"},
    };
    // A linear search in the table; an interface that is not listed appears as its GUID in braces.
    for (const auto& entry : names)
        if (IsEqualIID(iid, *entry.iid))
            return entry.name;
    return GuidText(iid);
}

const VARIANT* Deref(const VARIANT* value)
{
    // Only the exact type VT_VARIANT|VT_BYREF is followed. A reference to a plain type, such as
    // VT_I4|VT_BYREF, is returned as it is, and a null link in the chain ends the loop with a null
    // result.
    while (value && V_VT(value) == (VT_VARIANT | VT_BYREF))
        value = V_VARIANTREF(value);
    return value;
}

Json VariantJson(const VARIANT* value)
{
    value = Deref(value);
    if (!value)
        return Json();
    VARTYPE vt = V_VT(value);
    bool byref = (vt & VT_BYREF) != 0;
    // The pointer is checked once here, so the cases below can read through any of the typed
    // references.
    if (byref && !value->byref)
        return Json();
    // The by-reference bit is masked off so that one case serves both forms: VT_I4 and
    // VT_I4|VT_BYREF both arrive at VT_I4, and byref selects where the value is read.
    switch (vt & ~VT_BYREF) {
    case VT_EMPTY:
    case VT_NULL:
        return Json();
    case VT_BSTR:
        return BstrUtf8(byref ? *V_BSTRREF(value) : V_BSTR(value));
    case VT_BOOL:
        return (byref ? *V_BOOLREF(value) : V_BOOL(value)) != VARIANT_FALSE;
    case VT_I1:
        // Widened to int so that the 8-bit value goes on as a number, not as a character type.
        return int(byref ? *V_I1REF(value) : V_I1(value));
    case VT_UI1:
        return int(byref ? *V_UI1REF(value) : V_UI1(value));
    case VT_I2:
        return int(byref ? *V_I2REF(value) : V_I2(value));
    case VT_UI2:
        return int(byref ? *V_UI2REF(value) : V_UI2(value));
    case VT_I4:
        return long(byref ? *V_I4REF(value) : V_I4(value));
    case VT_UI4:
        return (unsigned long)(byref ? *V_UI4REF(value) : V_UI4(value));
    case VT_INT:
        return int(byref ? *V_INTREF(value) : V_INT(value));
    case VT_UINT:
        return unsigned(byref ? *V_UINTREF(value) : V_UINT(value));
    case VT_I8:
        return (long long)(byref ? *V_I8REF(value) : V_I8(value));
    case VT_UI8:
        return (unsigned long long)(byref ? *V_UI8REF(value) : V_UI8(value));
    case VT_R4:
        return double(byref ? *V_R4REF(value) : V_R4(value));
    case VT_R8:
        return byref ? *V_R8REF(value) : V_R8(value);
    case VT_ERROR: {
        // An error code is wrapped in an object to keep it apart from an ordinary number or
        // string. An omitted optional argument, passed as DISP_E_PARAMNOTFOUND, shows up as
        // {"error": "0x80020004"}.
        Json error = Json::MakeObject();
        error.Set("error", HrText(byref ? *V_ERRORREF(value) : V_ERROR(value)));
        return error;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        // IDispatch derives from IUnknown and both pointers share the variant's storage, so one
        // read serves both types. The pointer is only compared with null; no reference is taken.
        IUnknown* object = byref ? *V_UNKNOWNREF(value) : V_UNKNOWN(value);
        return object ? Json("<object>") : Json();
    }
    default: {
        Json other = Json::MakeObject();
        // Types without a case are reported by their full number, including the by-reference bit:
        // a VT_DATE gives 7, a reference to one gives 16391.
        other.Set("vt", int(vt));
        return other;
    }
    }
}

Json DispParamsJson(const DISPPARAMS* params)
{
    Json args = Json::MakeArray();
    if (!params)
        return args;
    // rgvarg holds the last argument first. With three arguments, i = 0 reads rgvarg[2], which is
    // the first one declared.
    for (UINT i = 0; i < params->cArgs; ++i)
        args.Push(VariantJson(&params->rgvarg[params->cArgs - 1 - i]));
    return args;
}

const VARIANT* DispArg(const DISPPARAMS* params, UINT position)
{
    // An omitted trailing argument falls under this test too, so callers must expect null.
    // Otherwise the result points into the caller's array and is valid only as long as that is;
    // with cArgs = 3, position 0 is rgvarg[2].
    if (!params || position >= params->cArgs)
        return nullptr;
    return &params->rgvarg[params->cArgs - 1 - position];
}

bool VariantText(const VARIANT* value, std::wstring& text)
{
    value = Deref(value);
    if (!value)
        return false;
    // Strings are copied by their stored length, which keeps embedded nulls. A null BSTR counts as
    // empty text and still returns true.
    if (V_VT(value) == VT_BSTR) {
        BSTR s = V_BSTR(value);
        text.assign(s ? s : L"", s ? SysStringLen(s) : 0);
        return true;
    }
    if (V_VT(value) == (VT_BSTR | VT_BYREF)) {
        if (!V_BSTRREF(value))
            return false;
        BSTR s = *V_BSTRREF(value);
        text.assign(s ? s : L"", s ? SysStringLen(s) : 0);
        return true;
    }
    // VT_ERROR is refused along with the empty types, because an omitted optional argument arrives
    // that way.
    if (V_VT(value) == VT_EMPTY || V_VT(value) == VT_NULL || V_VT(value) == VT_ERROR)
        return false;
    if ((V_VT(value) & VT_BYREF) && !value->byref)
        return false;
    VARIANT converted;
    VariantInit(&converted);
    // Whatever else OLE Automation can turn into a string is accepted, so a VT_I4 of 42 gives
    // "42". The conversion goes into a separate variant, which leaves the caller's value
    // unchanged; text is not touched when it fails.
    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(value), 0, VT_BSTR)))
        return false;
    text.assign(V_BSTR(&converted) ? V_BSTR(&converted) : L"", SysStringLen(V_BSTR(&converted)));
    VariantClear(&converted);
    return true;
}

void JournalQueryInterface(Journal& journal, const std::string& object, REFIID iid, HRESULT hr)
{
    if (IsEqualIID(iid, IID_IUnknown))
        return;
    // The answer is recorded as well as the question, so refused interfaces can be seen in the
    // journal.
    Json args = Json::MakeArray();
    args.Push(IidName(iid));
    Json& entry = journal.Begin(object, "IUnknown", "QueryInterface", args);
    entry.Set("hr", HrText(hr));
    journal.Commit();
}
