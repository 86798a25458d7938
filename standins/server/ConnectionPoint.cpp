/*
 * Keeps the sinks of one event interface and calls them when the control fires. Advise stores a
 * counted pointer under a new cookie, Unadvise looks the cookie up and gives the pointer back, and
 * Clear drops whatever is left. Both Advise and Unadvise write their arguments and result to the
 * journal. Fire works on its own counted copy of the list, so m_sinks may change while handlers
 * run.
 */
#include "ConnectionPoint.h"

#include <olectl.h>

#include "Convert.h"
#include "Journal.h"

// The owner is stored without AddRef: this object lives inside it, and a counted pointer back
// would keep the control alive for good.
ConnectionPoint::ConnectionPoint(IConnectionPointContainer* owner, REFIID iid, Journal& journal,
                                 std::string object)
    : m_owner(owner),
      m_iid(iid),
      m_journal(journal),
      m_object(std::move(object))
{
}

ConnectionPoint::~ConnectionPoint()
{
    Clear();
}

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (!container)
        return E_POINTER;
    *container = m_owner;
    m_owner->AddRef();
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    Json args = Json::MakeArray();
    args.Push(IidName(m_iid));
    Json& entry = m_journal.Begin(m_object, "IConnectionPoint", "Advise", args);
    HRESULT hr = S_OK;
    if (!sink || !cookie) {
        hr = E_POINTER;
    } else {
        // Event sinks of dispinterfaces often answer only IDispatch.
        IUnknown* held = nullptr;
        // The pointer returned by QueryInterface is already counted, and m_sinks takes over that
        // reference. The sink passed in gets no further AddRef.
        if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(&held))) || !held) {
            held = nullptr;
            if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&held))))
                held = nullptr;
        }
        if (!held) {
            hr = CONNECT_E_CANNOTCONNECT;
        } else {
            *cookie = m_nextCookie++;
            m_sinks.emplace_back(*cookie, held);
            entry.Set("cookie", (unsigned long)*cookie);
        }
    }
    entry.Set("hr", HrText(hr));
    m_journal.Commit();
    return hr;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie)
{
    Json args = Json::MakeArray();
    args.Push(IidName(m_iid));
    args.Push((unsigned long)cookie);
    Json& entry = m_journal.Begin(m_object, "IConnectionPoint", "Unadvise", args);
    HRESULT hr = CONNECT_E_NOCONNECTION;
    IUnknown* released = nullptr;
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->first == cookie) {
            // The pointer is only remembered here. It is released after the entry is erased and
            // the journal is committed, because Release may run the sink's own code.
            released = it->second;
            m_sinks.erase(it);
            hr = S_OK;
            break;
        }
    }
    entry.Set("hr", HrText(hr));
    m_journal.Commit();
    if (released)
        released->Release(); // last: the sink may go away now
    return hr;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** connections)
{
    if (connections)
        *connections = nullptr;
    return E_NOTIMPL;
}

// The results stand in the order in which the sinks advised. All sinks get the same args array, so
// a value that one handler writes through a by-reference argument is seen by the next one and by
// the caller.
std::vector<HRESULT> ConnectionPoint::Fire(DISPID dispid, VARIANTARG* args, UINT count)
{
    // A handler may unadvise (or close the control) while we fire: work on
    // a held copy of the list.
    // The held pointers came from QueryInterface for a dispinterface or for
    // IDispatch: either way their table is IDispatch's.
    std::vector<IDispatch*> sinks;
    for (auto& sink : m_sinks) {
        auto* dispatch = reinterpret_cast<IDispatch*>(sink.second);
        // This reference keeps the sink alive if a handler called earlier in the round unadvises
        // it; such a sink still gets the event.
        dispatch->AddRef();
        sinks.push_back(dispatch);
    }
    std::vector<HRESULT> results;
    for (IDispatch* sink : sinks) {
        DISPPARAMS params{args, nullptr, count, 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        UINT argError = 0;
        results.push_back(sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                       &result, &exception, &argError));
        // The caller owns what Invoke returns: the result variant and the three exception strings
        // are freed after each call. All of them start out empty, and SysFreeString accepts null.
        VariantClear(&result);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        sink->Release();
    }
    return results;
}

void ConnectionPoint::Clear()
{
    // The list is moved out first, so a sink that calls back during its Release finds m_sinks
    // already empty and cannot be released twice.
    auto sinks = std::move(m_sinks);
    m_sinks.clear();
    for (auto& sink : sinks)
        sink.second->Release();
}
