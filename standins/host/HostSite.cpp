/*
 * Answers a control's questions about where it lives: which window is its parent and which
 * rectangle it occupies. QueryInterface hands out the client-site or in-place face of one object,
 * and both share a single reference count. Outputs the host cannot supply are set to null.
 */
#include "HostSite.h"

STDMETHODIMP HostSite::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // IUnknown must yield the same pointer each time, so it is tied to the client-site base. The
    // casts matter, since the two bases lie at different addresses.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
        *ppv = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite))
        *ppv = static_cast<IOleInPlaceSite*>(this);
    if (!*ppv)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) HostSite::Release()
{
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0)
        delete this;
    return ULONG(refs);
}

STDMETHODIMP HostSite::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker)
        *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP HostSite::GetContainer(IOleContainer** container)
{
    if (container)
        *container = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP HostSite::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = m_window;
    return S_OK;
}

STDMETHODIMP HostSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT pos,
                                        LPRECT clip, LPOLEINPLACEFRAMEINFO info)
{
    if (frame)
        *frame = nullptr;
    if (document)
        *document = nullptr;
    // Position and clip are the same rectangle, so the control is shown whole.
    if (pos)
        *pos = m_rect;
    if (clip)
        *clip = m_rect;
    if (info) {
        info->fMDIApp = FALSE;
        info->hwndFrame = m_window;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
    }
    return S_OK;
}
