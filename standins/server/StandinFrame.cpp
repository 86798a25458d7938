/*
 * Models a frame as a browser object that owns one document at a time. Load replaces the document
 * and the URL together, and Perform answers property reads from them, leaving other calls to
 * WebBrowserBase. Calls reach Perform through the base class's Route, which journals them under
 * this frame's label. The frame holds one reference on its document and gives it up in Detach,
 * which both Load and the destructor use.
 */
#include "StandinFrame.h"

#include "Convert.h"

StandinFrame::StandinFrame(std::shared_ptr<Journal> journal, int index, std::wstring name)
    : m_journal(std::move(journal)),
      m_index(index),
      m_label("frame" + std::to_string(index)),
      m_name(std::move(name))
{
}

StandinFrame::~StandinFrame()
{
    Detach();
}

void StandinFrame::Detach()
{
    if (m_document) {
        // Release alone may not destroy the document, as a client can still hold it. Detaching
        // first makes it let go of the host's handler anyway.
        m_document->Detach();
        m_document->Release();
        m_document = nullptr;
    }
}

void StandinFrame::Load(const std::wstring& url)
{
    Detach();
    m_url = url;
    // The document is born with a count of one, and that reference is the frame's. Its label
    // extends the frame's: index 2 gives "frame2" and "frame2.document".
    m_document = new StandinDocument(m_journal, m_label + ".document", url);
}

STDMETHODIMP StandinFrame::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // These interfaces form one inheritance chain ending in IWebBrowser2, so a single pointer
    // serves them all.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_IWebBrowser) || IsEqualIID(riid, IID_IWebBrowserApp) ||
        IsEqualIID(riid, IID_IWebBrowser2))
        *ppv = static_cast<IWebBrowser2*>(this);
    HRESULT hr = *ppv ? S_OK : E_NOINTERFACE;
    JournalQueryInterface(*m_journal, m_label, riid, hr);
    if (*ppv)
        AddRef();
    return hr;
}

STDMETHODIMP_(ULONG) StandinFrame::AddRef()
{
    return ULONG(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) StandinFrame::Release()
{
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0)
        delete this;
    return ULONG(refs);
}

HRESULT StandinFrame::Perform(DISPID dispid, CallKind kind, const std::vector<const VARIANT*>& args,
                              VARIANT* result)
{
    // Only reads are answered here. A put to LocationURL, for example, goes to the base, which has
    // no case for it and returns DISP_E_MEMBERNOTFOUND.
    if (kind != CallKind::Get)
        return WebBrowserBase::Perform(dispid, kind, args, result);
    switch (dispid) {
    case BrowserDispid::Document:
        if (result) {
            V_VT(result) = VT_DISPATCH;
            // Before the first Load and after Detach this is a null VT_DISPATCH with S_OK.
            // Otherwise the caller gets its own reference, which clearing the variant releases.
            V_DISPATCH(result) = m_document;
            if (m_document)
                m_document->AddRef();
        }
        return S_OK;
    case BrowserDispid::LocationURL:
    case BrowserDispid::LocationName: {
        const std::wstring& text = dispid == BrowserDispid::LocationURL ? m_url : m_name;
        if (result) {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocStringLen(text.data(), UINT(text.size()));
        }
        return S_OK;
    }
    case BrowserDispid::TopLevelContainer:
        if (result) {
            V_VT(result) = VT_BOOL;
            V_BOOL(result) = VARIANT_FALSE;
        }
        return S_OK;
    // Load swaps in the finished document in one step, so there is no loading phase to report:
    // Busy is false and ReadyState is complete at any time.
    case BrowserDispid::Busy:
        if (result) {
            V_VT(result) = VT_BOOL;
            V_BOOL(result) = VARIANT_FALSE;
        }
        return S_OK;
    case BrowserDispid::ReadyState:
        if (result) {
            V_VT(result) = VT_I4;
            V_I4(result) = READYSTATE_COMPLETE;
        }
        return S_OK;
    default:
        return WebBrowserBase::Perform(dispid, kind, args, result);
    }
}
