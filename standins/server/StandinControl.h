// What both stand-in controls share: OLE embedding (IOleObject,
// IOleInPlaceObject, IOleInPlaceActiveObject, IOleControl, IViewObject2,
// IPersistStreamInit), events
// through connection points, a child window that paints the control's
// picture, the journal, and the driver: commands arrive on the socket thread
// and run on the user-interface thread through a posted message.
//
// One object, one reference count: every interface is a base of the object.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>

#include <memory>
#include <string>
#include <vector>

#include "ConnectionPoint.h"
#include "DriverLink.h"
#include "Journal.h"
#include "Json.h"
#include "StandinApi.h"

class StandinControl : public IOleObject,
                       public IOleInPlaceObject,
                       public IOleInPlaceActiveObject,
                       public IOleControl,
                       public IViewObject2,
                       public IPersistStreamInit,
                       public IConnectionPointContainer,
                       public IProvideClassInfo2,
                       public IStandinDriven {
public:
    StandinControl(const char* kind, REFCLSID clsid, REFIID eventsIid);
    virtual ~StandinControl();

    // For DllMain when the DLL is unloaded.
    static void UnregisterWindowClasses();

    // Second construction step (virtual calls work here): the message
    // window, then the driver's hello handshake.
    void Initialize();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) override;
    STDMETHODIMP SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
    STDMETHODIMP Close(DWORD saveOption) override;
    STDMETHODIMP SetMoniker(DWORD which, IMoniker* moniker) override;
    STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    STDMETHODIMP InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
    STDMETHODIMP GetClipboardData(DWORD reserved, IDataObject** data) override;
    STDMETHODIMP DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index, HWND parent,
                        LPCRECT posRect) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
    STDMETHODIMP Update() override;
    STDMETHODIMP IsUpToDate() override;
    STDMETHODIMP GetUserClassID(CLSID* clsid) override;
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override;
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override;
    STDMETHODIMP Unadvise(DWORD connection) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override;
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE* palette) override;

    // IOleWindow / IOleInPlaceObject
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override;
    STDMETHODIMP SetObjectRects(LPCRECT posRect, LPCRECT clipRect) override;
    STDMETHODIMP ReactivateAndUndo() override;

    // IOleInPlaceActiveObject: the container offers keyboard messages here
    // before its own dialog navigation. Like a page, the control takes its
    // editing and navigation keys (Tab, Enter, Backspace, Delete, arrows,
    // Home, End) aimed at its window: they go to the window and the call
    // answers S_OK; anything else answers S_FALSE.
    STDMETHODIMP TranslateAccelerator(LPMSG msg) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
    STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
    STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
    STDMETHODIMP EnableModeless(BOOL enable) override;

    // IOleControl
    STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
    STDMETHODIMP OnMnemonic(MSG* msg) override;
    STDMETHODIMP OnAmbientPropertyChange(DISPID dispid) override;
    STDMETHODIMP FreezeEvents(BOOL freeze) override;

    // IViewObject / IViewObject2
    STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDc,
                      HDC drawDc, LPCRECTL bounds, LPCRECTL wBounds, BOOL(STDMETHODCALLTYPE* cont)(ULONG_PTR),
                      ULONG_PTR contArg) override;
    STDMETHODIMP GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDc,
                             LOGPALETTE** colors) override;
    STDMETHODIMP Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) override;
    STDMETHODIMP Unfreeze(DWORD freeze) override;
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;

    // IPersist / IPersistStreamInit
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(LPSTREAM stream) override;
    STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
    STDMETHODIMP InitNew() override;

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

    // IProvideClassInfo2: no type library; GetGUID names the events interface.
    STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

    // IStandinDriven
    STDMETHODIMP Command(const char* commandJson, char** replyJson) override;

    // Runs one command line (JSON) and returns the reply line.
    std::string RunCommandLine(const std::string& line);

protected:
    // Interfaces of the kind (its dispatch interface); null when not one.
    virtual void* KindInterface(REFIID riid) = 0;
    // A command of the kind; false when the name is not one of its commands.
    virtual bool RunKindCommand(const std::string& name, const Json& command, Json& result,
                                std::string& error) = 0;
    virtual void Paint(HDC dc, const RECT& rect) = 0;
    virtual void AddState(Json& state) = 0;
    virtual const wchar_t* WindowClass() const = 0;
    // Messages of the kind posted to its own message window (WM_APP + 16 and up).
    virtual void OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) {}
    virtual void OnContextMenu(POINT screenPoint);
    virtual void OnLeftClick() {}
    // The control is closing: release what it holds of the container.
    virtual void OnClose() {}

    const std::string& Object() const { return m_object; } // journal label of the control
    Journal& TheJournal() { return m_journal; }
    std::shared_ptr<Journal> SharedJournal() const { return m_journalOwner; }
    void Post(UINT message, WPARAM wParam, LPARAM lParam); // to the message window
    void Redraw();
    HWND ControlWindow() const { return m_window; }
    IOleClientSite* ClientSite() const { return m_site; } // not add-ref'd; null before SetClientSite
    bool Driven() const { return m_link.Connected(); }
    int Instance() const { return m_instance; }
    std::vector<HRESULT> FireEvent(DISPID dispid, VARIANTARG* args, UINT count);
    size_t EventSinkCount() const { return m_events.SinkCount(); }
    // Journals a call with no outcome worth recording beyond its result.
    HRESULT Log(const char* iface, const char* method, Json args, HRESULT hr);

    static constexpr UINT kFirstPrivateMessage = WM_APP + 16;

private:
    HRESULT Activate(LONG verb, IOleClientSite* activeSite, HWND parent, LPCRECT posRect);
    void DestroyControlWindow();
    void Disconnect();
    void OnDriverLine(const std::string& line);
    Json StateJson();
    Json WindowJson();
    static LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam);

    LONG m_refs = 1;
    std::string m_kind;
    CLSID m_clsid;
    int m_instance;
    std::string m_object = "control";
    // Documents and frames may outlive the control: they share the journal.
    std::shared_ptr<Journal> m_journalOwner = std::make_shared<Journal>();
    Journal& m_journal = *m_journalOwner;
    ConnectionPoint m_events;
    ConnectionPoint m_propertyNotify;
    DriverLink m_link;

    IOleClientSite* m_site = nullptr;
    IOleInPlaceSite* m_inPlaceSite = nullptr;
    IOleAdviseHolder* m_adviseHolder = nullptr;
    IAdviseSink* m_viewSink = nullptr;
    HWND m_window = nullptr;
    HWND m_messageWindow = nullptr;
    SIZEL m_extent{2540, 2540};
    // What the window answers to WM_GETDLGCODE: every key (true), or none,
    // so that only TranslateAccelerator brings it Tab, Enter and arrows.
    bool m_wantKeys = true;
};

// Declares the IUnknown of a kind's class: every base shares the control's.
#define STANDIN_FORWARD_IUNKNOWN                                                                             \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override                                            \
    {                                                                                                        \
        return StandinControl::QueryInterface(riid, ppv);                                                    \
    }                                                                                                        \
    STDMETHODIMP_(ULONG) AddRef() override                                                                   \
    {                                                                                                        \
        return StandinControl::AddRef();                                                                     \
    }                                                                                                        \
    STDMETHODIMP_(ULONG) Release() override                                                                  \
    {                                                                                                        \
        return StandinControl::Release();                                                                    \
    }
