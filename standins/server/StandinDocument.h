// The document behind a stand-in browser (top page or frame): an IDispatch
// with the URL, and ICustomDoc, whose SetUIHandler keeps the host's
// IDocHostUIHandler. Each completed navigation gets a new document, so a
// host has to install its handler again every time, as with the real one.
#pragma once

#include <windows.h>
#include <mshtmhst.h>

#include <functional>
#include <memory>
#include <string>

#include "Journal.h"

class StandinDocument final : public IDispatch, public ICustomDoc {
public:
    StandinDocument(std::shared_ptr<Journal> journal, std::string label, std::wstring url);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch: "URL" (read) and "readyState" only.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

    // ICustomDoc
    STDMETHODIMP SetUIHandler(IDocHostUIHandler* handler) override;

    const std::wstring& Url() const { return m_url; }
    const std::string& Label() const { return m_label; }
    // The installed handler (not add-ref'd), or null.
    IDocHostUIHandler* Handler() const { return m_handler; }
    // What the handler's GetHostInfo answered when it was installed.
    HRESULT HostInfoResult() const { return m_hostInfoHr; }
    DWORD HostFlags() const { return m_hostFlags; }
    // Drops the handler: the control is closing and its host may be gone.
    void Detach();
    // Told when a handler is installed (the picture depends on it).
    void SetChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }

private:
    ~StandinDocument();

    LONG m_refs = 1;
    std::shared_ptr<Journal> m_journal;
    std::string m_label;
    std::wstring m_url;
    IDocHostUIHandler* m_handler = nullptr;
    HRESULT m_hostInfoHr = E_NOTIMPL;
    DWORD m_hostFlags = 0;
    std::function<void()> m_changed;
};
