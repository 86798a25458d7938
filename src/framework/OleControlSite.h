// The container side of one ActiveX control in a dialog: one site object
// with one reference count. The interfaces the control asks its container
// for are small parts of it (client site, in-place site, in-place frame,
// control site, ambient properties, command target, service provider), each passing QueryInterface, AddRef and
// Release to the site, so that every part answers for the same object.
//
// The container (COleControlContainer) creates a site per placeholder of
// the dialog template and holds one reference; the control holds others
// while it is embedded. Close ends the embedding: the bound wrapper's close
// handler runs, the event sinks are unadvised, the control is deactivated,
// closed and given a null client site, and every reference to it dropped.
//
// The parts' methods are COM entry points: those that call out run behind
// AfxComBoundary (ErrorReport.h), so nothing unwinds into the control; the
// rest only answer values.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>
#include <docobj.h>
#include <servprov.h>
#include <string>
#include <utility>
#include <vector>

#include "base/ComPtr.h"
#include "framework/EventSink.h"

class COleControlWnd;

class COleControlSite {
public:
    struct Property {
        std::wstring name;
        std::wstring value;
    };

    // Creates the control `clsid` as child `id` of `dialog` at `rect`
    // (dialog client coordinates) and activates it in place. The object
    // comes from `factory` when one is given and makes it, else from the
    // registered class. Null when the control cannot be created or activated.
    static COleControlSite* Create(HWND dialog, UINT id, const CLSID& clsid, const RECT& rect, bool visible,
                                   const std::vector<Property>& properties, IClassFactory* factory = nullptr);

    HRESULT QueryInterface(REFIID iid, void** out);
    ULONG AddRef();
    ULONG Release();

    UINT GetControlId() const noexcept { return m_nID; }
    // The control's own window (null for a windowless control or once closed).
    HWND GetControlWindow() const noexcept { return m_hWndControl; }
    IUnknown* GetControlUnknown() const noexcept { return m_control.Get(); }
    IDispatch* GetDispatch() const noexcept { return m_dispatch.Get(); }
    bool IsClosed() const noexcept { return m_bClosed; }

    // Whether `window` is the control's window or lies inside it (a page's
    // own windows are nested in the browser's).
    bool OwnsWindow(HWND window) const noexcept;
    // Offers a key message to the control's active object, the way a page
    // gets Tab, Enter, Backspace and the arrows that its window does not ask
    // the dialog for. S_OK: the control took it. The active object is the
    // one the control named through IOleInPlaceFrame::SetActiveObject, else
    // the control's own IOleInPlaceActiveObject.
    HRESULT TranslateAccelerator(MSG* msg);

    // Moves the control: it is told its new rectangle and extent, and moves
    // its window itself.
    void MoveControl(const RECT& rect, bool repaint);

    // Connects `entries` (all for this control) to the control's events;
    // `source` null means the control's default source interface.
    HRESULT ConnectSink(const IID* source, CWnd* target, std::vector<CEventSinkEntry> entries);

    // Binds the wrapper that stands for this control in its dialog (one at
    // most); it hears when the control closes.
    bool BindWnd(COleControlWnd* wnd);
    void UnbindWnd(COleControlWnd* wnd);

    // Ends the embedding; safe to call more than once.
    void Close();

private:
    COleControlSite(HWND dialog, UINT id, const RECT& rect);
    ~COleControlSite();
    HRESULT CreateControl(const CLSID& clsid, IClassFactory* factory, bool visible,
                          const std::vector<Property>& properties);
    void SetExtentFromRect();

    template <typename I>
    class Part : public I {
    public:
        explicit Part(COleControlSite& site) : m_site(site) {}
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            return m_site.QueryInterface(iid, out);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return m_site.AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_site.Release(); }

    protected:
        COleControlSite& m_site;
    };

    class ClientSite : public Part<IOleClientSite> {
    public:
        using Part::Part;
        STDMETHODIMP SaveObject() override;
        STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
        STDMETHODIMP GetContainer(IOleContainer** container) override;
        STDMETHODIMP ShowObject() override;
        STDMETHODIMP OnShowWindow(BOOL show) override;
        STDMETHODIMP RequestNewObjectLayout() override;
    };

    class InPlaceSite : public Part<IOleInPlaceSite> {
    public:
        using Part::Part;
        STDMETHODIMP GetWindow(HWND* window) override;
        STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
        STDMETHODIMP CanInPlaceActivate() override;
        STDMETHODIMP OnInPlaceActivate() override;
        STDMETHODIMP OnUIActivate() override;
        STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                      LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
        STDMETHODIMP Scroll(SIZE extent) override;
        STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
        STDMETHODIMP OnInPlaceDeactivate() override;
        STDMETHODIMP DiscardUndoState() override;
        STDMETHODIMP DeactivateAndUndo() override;
        STDMETHODIMP OnPosRectChange(LPCRECT position) override;
    };

    class Frame : public Part<IOleInPlaceFrame> {
    public:
        using Part::Part;
        STDMETHODIMP GetWindow(HWND* window) override;
        STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
        STDMETHODIMP GetBorder(LPRECT border) override;
        STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) override;
        STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override;
        STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) override;
        STDMETHODIMP InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
        STDMETHODIMP SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) override;
        STDMETHODIMP RemoveMenus(HMENU shared) override;
        STDMETHODIMP SetStatusText(LPCOLESTR text) override;
        STDMETHODIMP EnableModeless(BOOL enable) override;
        STDMETHODIMP TranslateAccelerator(LPMSG msg, WORD id) override;
    };

    class ControlSite : public Part<IOleControlSite> {
    public:
        using Part::Part;
        STDMETHODIMP OnControlInfoChanged() override;
        STDMETHODIMP LockInPlaceActive(BOOL lock) override;
        STDMETHODIMP GetExtendedControl(IDispatch** object) override;
        STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override;
        STDMETHODIMP TranslateAccelerator(MSG* msg, DWORD modifiers) override;
        STDMETHODIMP OnFocus(BOOL gotFocus) override;
        STDMETHODIMP ShowPropertyFrame() override;
    };

    // Ambient properties: the control runs in user mode, with no grab
    // handles or hatching; everything else is "not known here".
    class Ambient : public Part<IDispatch> {
    public:
        using Part::Part;
        STDMETHODIMP GetTypeInfoCount(UINT* count) override;
        STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
        STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
        STDMETHODIMP Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                            VARIANT* result, EXCEPINFO* exception, UINT* argError) override;
    };

    // Commands the control asks its container to carry out go to the bound
    // wrapper (COleControlWnd::ExecCommand); while none is bound, or once
    // closed, they get the answers of a container that knows no command.
    class CommandTarget : public Part<IOleCommandTarget> {
    public:
        using Part::Part;
        STDMETHODIMP QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) override;
        STDMETHODIMP Exec(const GUID* group, DWORD id, DWORD options, VARIANT* in, VARIANT* out) override;
    };

    // The one service offered is the command target, under its own
    // interface identifier; every other service is unknown here.
    class ServiceProvider : public Part<IServiceProvider> {
    public:
        using Part::Part;
        STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override;
    };

    LONG m_cRef = 1;
    ClientSite m_clientSite{*this};
    InPlaceSite m_inPlaceSite{*this};
    Frame m_frame{*this};
    ControlSite m_controlSite{*this};
    Ambient m_ambient{*this};
    CommandTarget m_commandTarget{*this};
    ServiceProvider m_serviceProvider{*this};

    HWND m_hDialog;
    UINT m_nID;
    RECT m_rect;
    HWND m_hWndControl = nullptr;
    bool m_bClosed = false;
    bool m_bInPlaceActive = false;

    ComPtr<IUnknown> m_control;
    ComPtr<IOleObject> m_oleObject;
    ComPtr<IOleInPlaceObject> m_inPlaceObject;
    ComPtr<IDispatch> m_dispatch;
    ComPtr<IOleInPlaceActiveObject> m_activeObject;
    std::vector<CEventSink*> m_sinks;
    COleControlWnd* m_pWnd = nullptr;
};
