// Event sink maps: which handler of a dialog runs for which event of which
// control. A dialog returns its map from GetEventSinkMap; when the dialog's
// controls are created, the framework connects one sink per control that has
// entries, to the control's default source interface (found through
// IProvideClassInfo2 / IProvideClassInfo, or named by a SinkSource entry).
//
//   const CEventSinkMap* CLoginDlg::GetEventSinkMap() const
//   {
//       static const CEventSinkMap map = {
//           SinkEntry(1011, 250, &CLoginDlg::OnBeforeNavigate2),
//           SinkEntry(1031, 150, &CLoginDlg::OnFSCommand),
//       };
//       return &map;
//   }
//
// Handler parameters are the event's parameters in order, each taken as one
// of: const std::wstring& / std::wstring (text, converted when needed), long,
// bool, IDispatch* (borrowed), VARIANT* (the argument itself, or what a
// by-reference argument points to), VARIANT_BOOL* (writable: a by-reference
// flag such as BeforeNavigate2's Cancel is written back to the control).
// An event whose argument count differs from the handler's is refused with
// DISP_E_BADPARAMCOUNT. Nothing a handler throws reaches the control: the
// error is reported the framework's default way (ErrorReport.h) and the
// control gets DISP_E_EXCEPTION, with an EXCEPINFO holding the dispatch
// error's HRESULT and description, or E_UNEXPECTED and the error's text for
// any other exception; nothing is shown.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <ocidl.h>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/ComPtr.h"
#include "framework/Variant.h"

class CWnd;

struct CEventSinkEntry {
    UINT controlId = 0;
    DISPID dispid = DISPID_UNKNOWN;
    // Runs the handler on the dialog that owns the map.
    std::function<HRESULT(CWnd& target, DISPPARAMS& params)> invoke;
    // Set on a SinkSource entry: the control's event interface.
    const IID* source = nullptr;
};

using CEventSinkMap = std::vector<CEventSinkEntry>;

namespace event_sink_detail {

template <typename T>
struct Argument;

template <>
struct Argument<std::wstring> {
    static std::wstring From(VARIANT& v) { return CVariant::ToString(v); }
};
template <>
struct Argument<long> {
    static long From(VARIANT& v) { return CVariant::ToLong(v); }
};
template <>
struct Argument<bool> {
    static bool From(VARIANT& v) { return CVariant::ToLong(v) != 0; }
};
template <>
struct Argument<IDispatch*> {
    static IDispatch* From(VARIANT& v)
    {
        if (v.vt == VT_DISPATCH)
            return v.pdispVal;
        if (v.vt == (VT_DISPATCH | VT_BYREF))
            return v.ppdispVal ? *v.ppdispVal : nullptr;
        if (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal && v.pvarVal->vt == VT_DISPATCH)
            return v.pvarVal->pdispVal;
        return nullptr;
    }
};
template <>
struct Argument<VARIANT*> {
    static VARIANT* From(VARIANT& v) { return v.vt == (VT_VARIANT | VT_BYREF) ? v.pvarVal : &v; }
};
template <>
struct Argument<VARIANT_BOOL*> {
    static VARIANT_BOOL* From(VARIANT& v)
    {
        if (v.vt == (VT_BOOL | VT_BYREF))
            return v.pboolVal;
        if (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal && v.pvarVal->vt == VT_BOOL)
            return &v.pvarVal->boolVal;
        // Passed by value: the handler may write, the control will not see it.
        return v.vt == VT_BOOL ? &v.boolVal : nullptr;
    }
};

template <typename T, typename... Args, std::size_t... I>
void Call(T& target, void (T::*handler)(Args...), DISPPARAMS& params, std::index_sequence<I...>)
{
    // The event's first parameter is the last element of rgvarg.
    const UINT count = params.cArgs;
    (target.*handler)(Argument<std::decay_t<Args>>::From(params.rgvarg[count - 1 - I])...);
}

} // namespace event_sink_detail

template <typename T, typename... Args>
CEventSinkEntry SinkEntry(UINT controlId, DISPID dispid, void (T::*handler)(Args...))
{
    CEventSinkEntry entry;
    entry.controlId = controlId;
    entry.dispid = dispid;
    entry.invoke = [handler](CWnd& target, DISPPARAMS& params) -> HRESULT {
        if (params.cArgs != sizeof...(Args))
            return DISP_E_BADPARAMCOUNT;
        event_sink_detail::Call(static_cast<T&>(target), handler, params, std::index_sequence_for<Args...>{});
        return S_OK;
    };
    return entry;
}

// Names the event interface of a control that does not tell it through
// IProvideClassInfo.
inline CEventSinkEntry SinkSource(UINT controlId, const IID& source)
{
    CEventSinkEntry entry;
    entry.controlId = controlId;
    entry.source = &source;
    return entry;
}

// The control's default source interface from its class information.
HRESULT FindDefaultSourceInterface(IUnknown* control, IID* source);

// One connection of a dialog's handlers to one control's events. A COM
// object of its own (the control holds it while connected); Disconnect
// unadvises it and drops the dialog, so that no late call reaches a dialog
// that is gone.
class CEventSink : public IDispatch {
public:
    // Returns a sink with one reference for the caller.
    static CEventSink* Create(const IID& source, CWnd* target, std::vector<CEventSinkEntry> entries);

    HRESULT Connect(IUnknown* control);
    void Disconnect();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

private:
    CEventSink(const IID& source, CWnd* target, std::vector<CEventSinkEntry> entries);
    virtual ~CEventSink() = default;

    LONG m_cRef = 1;
    IID m_source;
    CWnd* m_pTarget;
    std::vector<CEventSinkEntry> m_entries;
    ComPtr<IConnectionPoint> m_point;
    DWORD m_dwCookie = 0;
};
