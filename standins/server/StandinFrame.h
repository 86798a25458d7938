// A frame of the stand-in page: a browser object of its own (IWebBrowser2)
// with its own document, handed to the host as the pDisp of the frame's
// navigation events.
#pragma once

#include <memory>
#include <string>

#include "StandinDocument.h"
#include "WebBrowserBase.h"

class StandinFrame final : public WebBrowserBase {
public:
    StandinFrame(std::shared_ptr<Journal> journal, int index, std::wstring name);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    int Index() const { return m_index; }
    const std::wstring& Name() const { return m_name; }
    const std::wstring& Url() const { return m_url; }
    StandinDocument* Document() const { return m_document; }
    // A completed navigation: the frame shows a new document at url.
    void Load(const std::wstring& url);
    void Detach();

protected:
    HRESULT Perform(DISPID dispid, CallKind kind, const std::vector<const VARIANT*>& args,
                    VARIANT* result) override;
    Journal& BrowserJournal() override { return *m_journal; }
    const std::string& BrowserLabel() const override { return m_label; }

private:
    ~StandinFrame();

    LONG m_refs = 1;
    std::shared_ptr<Journal> m_journal;
    int m_index;
    std::string m_label;
    std::wstring m_name;
    std::wstring m_url;
    StandinDocument* m_document = nullptr;
};
