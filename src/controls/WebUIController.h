// The host UI handler of an embedded browser page. One COM identity over two
// bases: the browser's event interface (DWebBrowserEvents2, an IDispatch) and
// IDocHostUIHandler. After each completed navigation it installs itself as
// the UI handler of the navigated document (top page and every frame); the
// handler takes away the context menu and, with the flags cleared, the 3-D
// border and the scroll bars, and leaves every other decision to the browser.
//
// The controller is a member of its dialog, never allocated on its own:
// Release reaching 0 frees nothing. What keeps documents from calling it
// after it is gone: the browser host set-up detaches it (SetWebBrowser with
// null) right before the browser control closes with the dialog's window,
// and the control's documents, which hold it as their UI handler, go with
// the control. CDialog::DoModal destroys its window before it returns, so
// for a modal dialog all of this happens before any member of the dialog is
// destroyed, whatever the members' order. A dialog created modeless must
// have its window destroyed before the object is. The destructor's own
// detach ends the event subscription only; it cannot take back a
// reference that a document still holds.
//
// Its COM methods are entry points from the browser: those that do any work
// run behind AfxComBoundary (framework/ErrorReport.h); the others only
// answer values.
#pragma once
#include <windows.h>
#include <exdisp.h>
#include <mshtmhst.h>

#include <memory>

class CWebUIController : public DWebBrowserEvents2, public IDocHostUIHandler {
public:
    CWebUIController() noexcept = default;
    virtual ~CWebUIController();

    CWebUIController(const CWebUIController&) = delete;
    CWebUIController& operator=(const CWebUIController&) = delete;

    // Detaches from the current browser (subscription ended, reference
    // released), then attaches to `browser` when it is not null.
    HRESULT SetWebBrowser(IWebBrowser2* browser);

    void Set3DBorder(bool on) noexcept { m_b3DBorder = on ? TRUE : FALSE; }
    void SetScrollBars(bool on) noexcept { m_bScrollBars = on ? TRUE : FALSE; }
    bool IsAttached() const noexcept { return m_pWebBrowser != nullptr; }
    // Expires when the controller is destroyed: lets a deferred detach
    // (the browser host's close handler) tell whether it may still call.
    std::weak_ptr<void> Lifetime() const { return m_lifetime; }

    // IUnknown (both bases)
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch: the browser's events
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

    // IDocHostUIHandler
    STDMETHODIMP ShowContextMenu(DWORD id, POINT* point, IUnknown* target, IDispatch* object) override;
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
    STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target,
                        IOleInPlaceFrame* frame, IOleInPlaceUIWindow* document) override;
    STDMETHODIMP HideUI() override;
    STDMETHODIMP UpdateUI() override;
    STDMETHODIMP EnableModeless(BOOL enable) override;
    STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
    STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
    STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID* group, DWORD id) override;
    STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
    STDMETHODIMP GetDropTarget(IDropTarget* dropTarget, IDropTarget** replacement) override;
    STDMETHODIMP GetExternal(IDispatch** external) override;
    STDMETHODIMP TranslateUrl(DWORD translate, LPWSTR url, LPWSTR* translated) override;
    STDMETHODIMP FilterDataObject(IDataObject* object, IDataObject** filtered) override;

private:
    // Installs this handler on the document of the browser object that
    // completed a navigation.
    void InstallOnDocument(IDispatch* browserObject);

    LONG m_cRef = 0;
    IWebBrowser2* m_pWebBrowser = nullptr;
    DWORD m_dwCookie = 0;
    BOOL m_b3DBorder = TRUE;
    BOOL m_bScrollBars = TRUE;
    std::shared_ptr<void> m_lifetime = std::make_shared<int>(0);
};
