// The host's event sinks and its UI handler. They print what they receive;
// the player's sink answers FSCommand("call", name) by calling the movie's
// function `name` through CallFunction, as the client calls the movie.
#pragma once

#include <windows.h>
#include <mshtmhst.h>
#include <oaidl.h>

// These reference-counted COM objects let the host listen to a player and a browser and shape the
// browser's documents. DispatchSink supplies identity, lifetime and the unused parts of IDispatch,
// so a derived sink only implements Invoke for its own event interface. BrowserSink additionally
// owns a HostUiHandler, which it hands to documents as they load. Objects start with one reference
// belonging to their creator and delete themselves when the last is released.
class DispatchSink : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

protected:
    explicit DispatchSink(REFIID events) : m_events(events) {}
    // Protected, so outside code has to go through Release; virtual, so that deleting through this
    // base also runs the derived destructor.
    virtual ~DispatchSink() = default;

private:
    LONG m_refs = 1;
    // The event interface that QueryInterface answers to besides IUnknown and IDispatch.
    IID m_events;
};

class FlashSink : public DispatchSink {
public:
    explicit FlashSink(IDispatch* player); // not held: the host keeps the player
    STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override;

private:
    // No reference is taken, so the player must outlive any event that may still reach this sink.
    IDispatch* m_player;
};

// Declared early because BrowserSink keeps a pointer to it before its definition below.
class HostUiHandler;

class BrowserSink : public DispatchSink {
public:
    BrowserSink();
    ~BrowserSink() override;
    STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override;

private:
    // Holds one reference from construction to destruction, and the same handler serves all
    // documents of this browser.
    HostUiHandler* m_handler;
};

// Decides only the context menu and the host flags; the other callbacks answer E_NOTIMPL, which
// leaves those matters to the browser.
class HostUiHandler final : public IDocHostUIHandler {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override;
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
    STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                        IOleInPlaceUIWindow*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP HideUI() override { return E_NOTIMPL; }
    STDMETHODIMP UpdateUI() override { return E_NOTIMPL; }
    STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetOptionKeyPath(LPOLESTR*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget**) override { return E_NOTIMPL; }
    STDMETHODIMP GetExternal(IDispatch**) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP FilterDataObject(IDataObject*, IDataObject**) override { return E_NOTIMPL; }

private:
    LONG m_refs = 1;
};
