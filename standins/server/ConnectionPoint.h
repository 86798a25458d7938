// One outgoing interface of a control: the sinks that advised it, and
// synchronous firing of events to them. The connection point has no
// reference count of its own: it lives inside its control and passes
// AddRef/Release to it.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <string>
#include <utility>
#include <vector>

class Journal;

class ConnectionPoint : public IConnectionPoint {
public:
    ConnectionPoint(IConnectionPointContainer* owner, REFIID iid, Journal& journal, std::string object);
    ~ConnectionPoint();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

    REFIID Iid() const { return m_iid; }
    size_t SinkCount() const { return m_sinks.size(); }

    // Calls Invoke(dispid) on every sink in turn, with the arguments in
    // DISPPARAMS order (last argument first); returns each sink's result.
    std::vector<HRESULT> Fire(DISPID dispid, VARIANTARG* args, UINT count);

    // Drops every sink (when the control closes).
    void Clear();

private:
    IConnectionPointContainer* m_owner;
    IID m_iid;
    Journal& m_journal;
    std::string m_object;
    std::vector<std::pair<DWORD, IUnknown*>> m_sinks;
    DWORD m_nextCookie = 1;
};
