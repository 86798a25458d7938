// A minimal control site of the host: client site and in-place site, with
// the control placed at a fixed rectangle of the host window.
#pragma once

#include <windows.h>
#include <ole2.h>

// Embeds one control in a host window without a container, frame or menu negotiation. The control
// reaches it through IOleClientSite, moves on to IOleInPlaceSite and there obtains its parent
// window and rectangle. Activation notices are simply accepted, and optional services are declined
// with E_NOTIMPL.
class HostSite final : public IOleClientSite, public IOleInPlaceSite {
public:
    // The rectangle is copied and the window handle only borrowed, so the window must exist while
    // the control uses the site.
    HostSite(HWND window, const RECT& rect) : m_window(window), m_rect(rect) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override;

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
    STDMETHODIMP GetContainer(IOleContainer** container) override;
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow / IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // S_OK permits in-place activation; S_FALSE would refuse it.
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT pos,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    // Accepts the notice without moving anything: m_rect keeps the rectangle given at
    // construction.
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

private:
    // The creator holds this first reference and gives it up with Release.
    LONG m_refs = 1;
    HWND m_window;
    RECT m_rect;
};
