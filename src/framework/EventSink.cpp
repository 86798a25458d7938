/*
 * Carries a control's events to handlers of a window object. FindDefaultSourceInterface yields the
 * event interface, a sink is created for it, and Connect advises the control; each event then
 * arrives at Invoke, which searches the entry list for its dispatch identifier and runs the
 * handler. Disconnect clears the target and ends the connection, but the sink lives by its
 * reference count and may outlast it.
 */
#include "framework/EventSink.h"

#include "framework/DispatchException.h"
#include "framework/ErrorReport.h"
#include "framework/Wnd.h"

namespace {

// The [default, source] interface of a coclass's type information.
HRESULT SourceFromCoclass(ITypeInfo* coclass, IID* source)
{
    TYPEATTR* attr = nullptr;
    HRESULT hr = coclass->GetTypeAttr(&attr);
    if (FAILED(hr))
        return hr;
    // The count is copied out because attr may not be used after ReleaseTypeAttr.
    const WORD implemented = attr->cImplTypes;
    coclass->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < implemented; ++i) {
        INT flags = 0;
        // Both flags are required: FDEFAULT alone marks the default incoming interface, FSOURCE
        // alone a secondary event interface. An entry that cannot be read is skipped rather than
        // ending the search.
        if (FAILED(coclass->GetImplTypeFlags(i, &flags)) ||
            (flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) !=
                (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE))
            continue;
        HREFTYPE ref = 0;
        ComPtr<ITypeInfo> info;
        if (FAILED(coclass->GetRefTypeOfImplType(i, &ref)) ||
            FAILED(coclass->GetRefTypeInfo(ref, info.Put())))
            continue;
        TYPEATTR* sourceAttr = nullptr;
        if (FAILED(info->GetTypeAttr(&sourceAttr)))
            continue;
        *source = sourceAttr->guid;
        info->ReleaseTypeAttr(sourceAttr);
        return S_OK;
    }
    return E_NOINTERFACE;
}

void FillException(EXCEPINFO* exception, HRESULT code, const std::wstring& description)
{
    if (!exception)
        return;
    *exception = {};
    // The string allocated here passes to the caller of Invoke, which has to free it.
    exception->scode = code;
    exception->bstrDescription = ::SysAllocString(description.c_str());
}

} // namespace

HRESULT FindDefaultSourceInterface(IUnknown* control, IID* source)
{
    if (!control || !source)
        return E_POINTER;
    ComPtr<IProvideClassInfo2> info2;
    if (SUCCEEDED(control->QueryInterface(IID_IProvideClassInfo2, info2.PutVoid())) && info2 &&
        SUCCEEDED(info2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, source)))
        return S_OK;
    // Without a direct answer, the identifier is looked up in the control's coclass type
    // information.
    ComPtr<IProvideClassInfo> info;
    HRESULT hr = control->QueryInterface(IID_IProvideClassInfo, info.PutVoid());
    if (FAILED(hr) || !info)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    ComPtr<ITypeInfo> coclass;
    hr = info->GetClassInfo(coclass.Put());
    if (FAILED(hr) || !coclass)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    return SourceFromCoclass(coclass.Get(), source);
}

CEventSink* CEventSink::Create(const IID& source, CWnd* target, std::vector<CEventSinkEntry> entries)
{
    return new CEventSink(source, target, std::move(entries));
}

CEventSink::CEventSink(const IID& source, CWnd* target, std::vector<CEventSinkEntry> entries)
    : m_source(source),
      m_pTarget(target),
      m_entries(std::move(entries))
{
}

HRESULT CEventSink::Connect(IUnknown* control)
{
    if (!control)
        return E_POINTER;
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
    if (FAILED(hr) || !container)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(m_source, point.Put());
    if (FAILED(hr) || !point)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = point->Advise(static_cast<IDispatch*>(this), &m_dwCookie);
    // The point is kept only after a successful Advise, so Disconnect never passes on a cookie
    // that was not issued.
    if (SUCCEEDED(hr))
        m_point = std::move(point);
    return hr;
}

void CEventSink::Disconnect()
{
    // The target goes first, so an event fired during Unadvise finds none and returns S_OK.
    // Unadvise normally drops the control's reference to this sink, so the caller must hold its
    // own until Disconnect returns. A second call finds no point and does nothing more.
    m_pTarget = nullptr;
    if (m_point) {
        m_point->Unadvise(m_dwCookie);
        m_point.Reset();
        m_dwCookie = 0;
    }
}

STDMETHODIMP CEventSink::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // A connection point may ask for the event interface itself; as its events are delivered
    // through IDispatch::Invoke, the same pointer answers all three identifiers.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, m_source)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEventSink::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

STDMETHODIMP_(ULONG) CEventSink::Release()
{
    // The count is kept in a local because no member may be read after the delete.
    const LONG count = --m_cRef;
    if (count == 0)
        delete this;
    return static_cast<ULONG>(count);
}

STDMETHODIMP CEventSink::GetTypeInfoCount(UINT* count)
{
    if (count)
        *count = 0;
    return S_OK;
}

STDMETHODIMP CEventSink::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

STDMETHODIMP CEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                EXCEPINFO* exception, UINT*)
{
    if (!m_pTarget)
        return S_OK; // disconnected: the dialog may be gone
    // A missing parameter block counts as zero arguments: a handler without parameters still runs,
    // while SinkEntry refuses others with DISP_E_BADPARAMCOUNT.
    DISPPARAMS none = {};
    DISPPARAMS& args = params ? *params : none;
    // The handler may end the connection (closing the dialog): keep this
    // object alive until the call returns.
    ComPtr<CEventSink> self = ComPtr<CEventSink>::FromBorrowed(this);
    for (const CEventSinkEntry& entry : m_entries) {
        // An entry without a handler, such as one from SinkSource, is passed over. The first match
        // ends the search, so a later entry for the same event never runs; an event with no match
        // returns S_OK.
        if (entry.dispid != dispid || !entry.invoke)
            continue;
        // Nothing may unwind into the control.
        try {
            return entry.invoke(*m_pTarget, args);
        } catch (const CDispatchException& error) {
            AfxReportCurrentException();
            FillException(exception, error.m_hr, error.m_strDescription);
            return DISP_E_EXCEPTION;
        } catch (...) {
            AfxReportCurrentException();
            // Building the description can itself throw, for example when memory runs out; the
            // control then still gets DISP_E_EXCEPTION, only without the text.
            try {
                FillException(exception, E_UNEXPECTED, AfxDescribeException(std::current_exception()));
            } catch (...) {
            }
            return DISP_E_EXCEPTION;
        }
    }
    return S_OK;
}
