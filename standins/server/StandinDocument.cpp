/*
 * Answers late-bound reads of two properties and keeps one host UI handler, writing its interface
 * queries, name lookups, invokes and handler changes to the shared journal. SetUIHandler takes a
 * reference on the handler, asks it at once for its host info and then runs the change listener.
 * Detach undoes this by dropping listener and handler, and the destructor calls it too. Lifetime
 * is by reference count: the creator starts with one reference, and the last Release deletes the
 * object.
 */
#include "StandinDocument.h"

#include "Convert.h"

namespace {
constexpr DISPID kUrl = 1025;        // the document's URL property
constexpr DISPID kReadyState = 1018; // "complete" once the stand-in hands the document out
} // namespace

StandinDocument::StandinDocument(std::shared_ptr<Journal> journal, std::string label, std::wstring url)
    : m_journal(std::move(journal)),
      m_label(std::move(label)),
      m_url(std::move(url))
{
}

StandinDocument::~StandinDocument()
{
    Detach();
}

void StandinDocument::Detach()
{
    // The listener goes first, so nothing the handler does while being released can call back into
    // the owner.
    m_changed = nullptr;
    if (m_handler) {
        // The member is cleared before Release, so a call that comes back in from the handler's
        // cleanup finds null, and a second Detach does nothing.
        IDocHostUIHandler* handler = m_handler;
        m_handler = nullptr;
        handler->Release();
    }
}

STDMETHODIMP StandinDocument::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Both bases carry their own IUnknown, so IUnknown is always answered through the IDispatch
    // base. COM identity needs the same pointer for every such query.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch))
        *ppv = static_cast<IDispatch*>(this);
    else if (IsEqualIID(riid, IID_ICustomDoc))
        *ppv = static_cast<ICustomDoc*>(this);
    HRESULT hr = *ppv ? S_OK : E_NOINTERFACE;
    JournalQueryInterface(*m_journal, m_label, riid, hr);
    if (*ppv)
        AddRef();
    return hr;
}

STDMETHODIMP_(ULONG) StandinDocument::AddRef()
{
    return ULONG(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) StandinDocument::Release()
{
    // The new count is kept in a local because m_refs can't be read once the object is deleted.
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0)
        delete this;
    return ULONG(refs);
}

STDMETHODIMP StandinDocument::GetTypeInfoCount(UINT* count)
{
    if (count)
        *count = 0;
    return count ? S_OK : E_POINTER;
}

STDMETHODIMP StandinDocument::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

// Only the first name can be a member; later ones would be argument names, and these properties
// have none. Asking for {"url", "x"} gives ids {1025, DISPID_UNKNOWN} and DISP_E_UNKNOWNNAME,
// since case is ignored and one failure marks the whole call.
STDMETHODIMP StandinDocument::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        if (i == 0 && _wcsicmp(names[i], L"URL") == 0)
            ids[i] = kUrl;
        else if (i == 0 && _wcsicmp(names[i], L"readyState") == 0)
            ids[i] = kReadyState;
        else
            hr = DISP_E_UNKNOWNNAME;
    }
    Json args = Json::MakeArray();
    for (UINT i = 0; i < count; ++i)
        args.Push(Utf8(names[i]));
    Json& entry = m_journal->Begin(m_label, "IDispatch", "GetIDsOfNames", args);
    entry.Set("hr", HrText(hr));
    m_journal->Commit();
    return hr;
}

STDMETHODIMP StandinDocument::Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*)
{
    HRESULT hr = DISP_E_MEMBERNOTFOUND;
    // The flag is tested as a bit, so a caller that combines DISPATCH_METHOD with
    // DISPATCH_PROPERTYGET still gets the value. A put, or another dispid, keeps
    // DISP_E_MEMBERNOTFOUND but is journaled all the same.
    if ((flags & DISPATCH_PROPERTYGET) && (dispid == kUrl || dispid == kReadyState)) {
        hr = S_OK;
        if (result) {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = dispid == kUrl ? SysAllocStringLen(m_url.data(), UINT(m_url.size()))
                                            : SysAllocString(L"complete");
        }
    }
    Json& entry = m_journal->Begin(m_label, "IDispatch",
                                   dispid == kUrl          ? "URL"
                                   : dispid == kReadyState ? "readyState"
                                                           : "dispid " + std::to_string(long(dispid)),
                                   DispParamsJson(params));
    entry.Set("dispid", long(dispid));
    entry.Set("hr", HrText(hr));
    m_journal->Commit();
    return hr;
}

STDMETHODIMP StandinDocument::SetUIHandler(IDocHostUIHandler* handler)
{
    Json args = Json::MakeArray();
    args.Push(handler ? Json("<object>") : Json());
    // Committed before the handler is called, so whatever gets journaled during GetHostInfo comes
    // after this entry.
    Json& entry = m_journal->Begin(m_label, "ICustomDoc", "SetUIHandler", args);
    entry.Set("hr", HrText(S_OK));
    m_journal->Commit();

    // The new handler is add-ref'd before the old one is released. If the same handler is set
    // twice and ours is its only reference, the count goes 1, 2, 1 and never reaches zero.
    if (handler)
        handler->AddRef();
    IDocHostUIHandler* old = m_handler;
    m_handler = handler;
    // Answers of the previous handler must not outlive it: with a null handler, or one whose
    // GetHostInfo fails, the flags stay 0.
    m_hostInfoHr = E_NOTIMPL;
    m_hostFlags = 0;
    if (handler) {
        // Like the real document: the host's answer decides borders and scroll bars.
        DOCHOSTUIINFO info{};
        info.cbSize = sizeof info;
        m_hostInfoHr = handler->GetHostInfo(&info);
        if (SUCCEEDED(m_hostInfoHr))
            m_hostFlags = info.dwFlags;
    }
    if (old)
        old->Release();
    // Runs last so the listener sees the new handler and flags. It also runs when the handler is
    // cleared with null.
    if (m_changed)
        m_changed();
    return S_OK;
}
