// IWebBrowser2 for the browser stand-in and its frames. Every method of the
// dual interface, whether called through the table or through
// IDispatch::Invoke, goes to one Perform(dispid, kind, args, result) and is
// journaled once. Members a subclass does not perform answer E_NOTIMPL
// (DISP_E_MEMBERNOTFOUND through Invoke).
#pragma once

#include <windows.h>
#include <exdisp.h>

#include <map>
#include <string>
#include <vector>

#include "DispatchMembers.h"
#include "Journal.h"

namespace BrowserDispid {
// The values are the published dispatch ids of IWebBrowser2, so late-bound callers may use them as
// plain numbers: changing one breaks those callers. The enum is unscoped and converts to DISPID
// without a cast. Inside WebBrowserBase the names need the BrowserDispid prefix, because a bare
// GoBack there means the method.
enum : DISPID {
    GoBack = 100,
    GoForward = 101,
    GoHome = 102,
    GoSearch = 103,
    Navigate = 104,
    Refresh2 = 105,
    Stop = 106,
    // Refresh has one of the negative ids reserved for standard members, while Refresh2, which
    // takes a level, has an ordinary one. They are two members to Perform, and handling 105 does
    // not cover -550.
    Refresh = -550,
    Application = 200,
    Parent = 201,
    Container = 202,
    Document = 203,
    TopLevelContainer = 204,
    Type = 205,
    Left = 206,
    Top = 207,
    Width = 208,
    Height = 209,
    LocationName = 210,
    LocationURL = 211,
    Busy = 212,
    Quit = 300,
    ClientToWindow = 301,
    PutProperty = 302,
    GetProperty = 303,
    // Zero is DISPID_VALUE, the default property: a script that uses the object as a plain value
    // is asking for Name.
    Name = 0,
    // Within this namespace the enumerator hides the Windows type of the same name, so code added
    // here must write ::HWND for the type.
    HWND = -515,
    FullName = 400,
    Path = 401,
    Visible = 402,
    StatusBar = 403,
    StatusText = 404,
    ToolBar = 405,
    MenuBar = 406,
    FullScreen = 407,
    Navigate2 = 500,
    QueryStatusWB = 501,
    ExecWB = 502,
    ShowBrowserBar = 503,
    ReadyState = -525,
    Offline = 550,
    Silent = 551,
    RegisterAsBrowser = 552,
    RegisterAsDropTarget = 553,
    TheaterMode = 554,
    AddressBar = 555,
    Resizable = 556,
};
}

const DispatchMembers& BrowserMembers();

// Still abstract: a subclass has to supply the IUnknown methods, and with them the object's
// lifetime, besides the two pure virtuals below. The typed methods reduce their arguments to a
// dispatch id and variants, so a subclass changes behaviour by overriding Perform and not the
// individual members.
class WebBrowserBase : public IWebBrowser2 {
public:
    // The COM interface declares no virtual destructor, so this one lets a delete through
    // WebBrowserBase reach the subclass. Its slot follows the inherited ones, which leaves the
    // table that COM callers use unchanged.
    virtual ~WebBrowserBase() = default;

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    // DISPPARAMS holds positional arguments last to first, while Perform expects declaration
    // order. For a call Navigate2(url, flags), rgvarg[0] is flags and rgvarg[1] is url, but args
    // must begin with url.
    STDMETHODIMP Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

    // IWebBrowser
    STDMETHODIMP GoBack() override { return Method0(BrowserDispid::GoBack); }
    STDMETHODIMP GoForward() override { return Method0(BrowserDispid::GoForward); }
    STDMETHODIMP GoHome() override { return Method0(BrowserDispid::GoHome); }
    STDMETHODIMP GoSearch() override { return Method0(BrowserDispid::GoSearch); }
    // Here the url is a BSTR, in Navigate2 a VARIANT pointer, and the ids differ too (104 and
    // 500). A Perform that handles navigation has to deal with both.
    STDMETHODIMP Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                          VARIANT* headers) override;
    STDMETHODIMP Refresh() override { return Method0(BrowserDispid::Refresh); }
    STDMETHODIMP Refresh2(VARIANT* level) override;
    STDMETHODIMP Stop() override { return Method0(BrowserDispid::Stop); }
    STDMETHODIMP get_Application(IDispatch** out) override
    {
        return GetDispatch(BrowserDispid::Application, out);
    }
    STDMETHODIMP get_Parent(IDispatch** out) override { return GetDispatch(BrowserDispid::Parent, out); }
    STDMETHODIMP get_Container(IDispatch** out) override
    {
        return GetDispatch(BrowserDispid::Container, out);
    }
    STDMETHODIMP get_Document(IDispatch** out) override { return GetDispatch(BrowserDispid::Document, out); }
    STDMETHODIMP get_TopLevelContainer(VARIANT_BOOL* out) override
    {
        return GetBool(BrowserDispid::TopLevelContainer, out);
    }
    STDMETHODIMP get_Type(BSTR* out) override { return GetString(BrowserDispid::Type, out); }
    STDMETHODIMP get_Left(LONG* out) override { return GetLong(BrowserDispid::Left, out); }
    // Getter and setter share one id: get_Left and put_Left both send 206, and the CallKind tells
    // Perform which is meant.
    STDMETHODIMP put_Left(LONG value) override { return PutLong(BrowserDispid::Left, value); }
    STDMETHODIMP get_Top(LONG* out) override { return GetLong(BrowserDispid::Top, out); }
    STDMETHODIMP put_Top(LONG value) override { return PutLong(BrowserDispid::Top, value); }
    STDMETHODIMP get_Width(LONG* out) override { return GetLong(BrowserDispid::Width, out); }
    STDMETHODIMP put_Width(LONG value) override { return PutLong(BrowserDispid::Width, value); }
    STDMETHODIMP get_Height(LONG* out) override { return GetLong(BrowserDispid::Height, out); }
    STDMETHODIMP put_Height(LONG value) override { return PutLong(BrowserDispid::Height, value); }
    STDMETHODIMP get_LocationName(BSTR* out) override { return GetString(BrowserDispid::LocationName, out); }
    STDMETHODIMP get_LocationURL(BSTR* out) override { return GetString(BrowserDispid::LocationURL, out); }
    STDMETHODIMP get_Busy(VARIANT_BOOL* out) override { return GetBool(BrowserDispid::Busy, out); }

    // IWebBrowserApp
    STDMETHODIMP Quit() override { return Method0(BrowserDispid::Quit); }
    // Both pointers carry a value in and a result out, which none of the one-value helpers can
    // express.
    STDMETHODIMP ClientToWindow(int* cx, int* cy) override;
    STDMETHODIMP PutProperty(BSTR property, VARIANT value) override;
    STDMETHODIMP GetProperty(BSTR property, VARIANT* value) override;
    STDMETHODIMP get_Name(BSTR* out) override { return GetString(BrowserDispid::Name, out); }
    // SHANDLE_PTR is as wide as a pointer. GetLong writes a 32-bit LONG and would fill half of it
    // in a 64-bit build.
    STDMETHODIMP get_HWND(SHANDLE_PTR* out) override;
    STDMETHODIMP get_FullName(BSTR* out) override { return GetString(BrowserDispid::FullName, out); }
    STDMETHODIMP get_Path(BSTR* out) override { return GetString(BrowserDispid::Path, out); }
    STDMETHODIMP get_Visible(VARIANT_BOOL* out) override { return GetBool(BrowserDispid::Visible, out); }
    STDMETHODIMP put_Visible(VARIANT_BOOL value) override { return PutBool(BrowserDispid::Visible, value); }
    STDMETHODIMP get_StatusBar(VARIANT_BOOL* out) override { return GetBool(BrowserDispid::StatusBar, out); }
    STDMETHODIMP put_StatusBar(VARIANT_BOOL value) override
    {
        return PutBool(BrowserDispid::StatusBar, value);
    }
    STDMETHODIMP get_StatusText(BSTR* out) override { return GetString(BrowserDispid::StatusText, out); }
    STDMETHODIMP put_StatusText(BSTR value) override;
    // An int pointer does not convert to the LONG pointer GetLong takes, though both types have 32
    // bits on Windows. The setter passes its int by value, which does convert, so it can use
    // PutLong.
    STDMETHODIMP get_ToolBar(int* out) override;
    STDMETHODIMP put_ToolBar(int value) override { return PutLong(BrowserDispid::ToolBar, value); }
    STDMETHODIMP get_MenuBar(VARIANT_BOOL* out) override { return GetBool(BrowserDispid::MenuBar, out); }
    STDMETHODIMP put_MenuBar(VARIANT_BOOL value) override { return PutBool(BrowserDispid::MenuBar, value); }
    STDMETHODIMP get_FullScreen(VARIANT_BOOL* out) override
    {
        return GetBool(BrowserDispid::FullScreen, out);
    }
    STDMETHODIMP put_FullScreen(VARIANT_BOOL value) override
    {
        return PutBool(BrowserDispid::FullScreen, value);
    }

    // IWebBrowser2
    STDMETHODIMP Navigate2(VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* postData,
                           VARIANT* headers) override;
    STDMETHODIMP QueryStatusWB(OLECMDID command, OLECMDF* status) override;
    STDMETHODIMP ExecWB(OLECMDID command, OLECMDEXECOPT option, VARIANT* in, VARIANT* out) override;
    STDMETHODIMP ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT* size) override;
    // READYSTATE is an enum, and a pointer to it does not convert to the LONG pointer of GetLong.
    // The same holds for the OLECMDF that QueryStatusWB returns.
    STDMETHODIMP get_ReadyState(READYSTATE* out) override;
    STDMETHODIMP get_Offline(VARIANT_BOOL* out) override { return GetBool(BrowserDispid::Offline, out); }
    STDMETHODIMP put_Offline(VARIANT_BOOL value) override { return PutBool(BrowserDispid::Offline, value); }
    STDMETHODIMP get_Silent(VARIANT_BOOL* out) override { return GetBool(BrowserDispid::Silent, out); }
    STDMETHODIMP put_Silent(VARIANT_BOOL value) override { return PutBool(BrowserDispid::Silent, value); }
    STDMETHODIMP get_RegisterAsBrowser(VARIANT_BOOL* out) override
    {
        return GetBool(BrowserDispid::RegisterAsBrowser, out);
    }
    STDMETHODIMP put_RegisterAsBrowser(VARIANT_BOOL value) override
    {
        return PutBool(BrowserDispid::RegisterAsBrowser, value);
    }
    STDMETHODIMP get_RegisterAsDropTarget(VARIANT_BOOL* out) override
    {
        return GetBool(BrowserDispid::RegisterAsDropTarget, out);
    }
    STDMETHODIMP put_RegisterAsDropTarget(VARIANT_BOOL value) override
    {
        return PutBool(BrowserDispid::RegisterAsDropTarget, value);
    }
    STDMETHODIMP get_TheaterMode(VARIANT_BOOL* out) override
    {
        return GetBool(BrowserDispid::TheaterMode, out);
    }
    STDMETHODIMP put_TheaterMode(VARIANT_BOOL value) override
    {
        return PutBool(BrowserDispid::TheaterMode, value);
    }
    STDMETHODIMP get_AddressBar(VARIANT_BOOL* out) override
    {
        return GetBool(BrowserDispid::AddressBar, out);
    }
    STDMETHODIMP put_AddressBar(VARIANT_BOOL value) override
    {
        return PutBool(BrowserDispid::AddressBar, value);
    }
    STDMETHODIMP get_Resizable(VARIANT_BOOL* out) override { return GetBool(BrowserDispid::Resizable, out); }
    STDMETHODIMP put_Resizable(VARIANT_BOOL value) override
    {
        return PutBool(BrowserDispid::Resizable, value);
    }

protected:
    // Does the member's work. args are in declaration order and may hold
    // null for a missing optional argument; result may be null.
    // DISP_E_MEMBERNOTFOUND: not a member this object performs.
    virtual HRESULT Perform(DISPID dispid, CallKind kind, const std::vector<const VARIANT*>& args,
                            VARIANT* result);
    // Pure virtual, as is the label, so neither may be called while this base is being constructed
    // or destroyed.
    virtual Journal& BrowserJournal() = 0;
    // Returned by reference: the string must outlive the call, so an override returns a member and
    // not a temporary.
    virtual const std::string& BrowserLabel() const = 0;

private:
    // Takes what Perform takes plus iface, which is not among Perform's parameters: a subclass
    // cannot tell from its arguments by which interface a call came.
    HRESULT Route(const char* iface, DISPID dispid, CallKind kind, const std::vector<const VARIANT*>& args,
                  VARIANT* result);
    HRESULT Table(DISPID dispid, CallKind kind, const std::vector<const VARIANT*>& args, VARIANT* result);
    // For members with neither arguments nor a result: Stop() passes just 106.
    HRESULT Method0(DISPID dispid);
    // By COM's rules the pointer handed out carries a reference that the caller releases.
    HRESULT GetDispatch(DISPID dispid, IDispatch** out);
    // VARIANT_TRUE is -1, not 1, so results must be written as VARIANT_TRUE or VARIANT_FALSE;
    // callers may compare with either.
    HRESULT GetBool(DISPID dispid, VARIANT_BOOL* out);
    HRESULT PutBool(DISPID dispid, VARIANT_BOOL value);
    // The BSTR handed out belongs to the caller, who frees it with SysFreeString, so it must be a
    // fresh allocation and not a pointer into a member.
    HRESULT GetString(DISPID dispid, BSTR* out);
    HRESULT GetLong(DISPID dispid, LONG* out);
    HRESULT PutLong(DISPID dispid, LONG value);

    // Keyed by dispatch id, which a switch's getter and setter share: Silent is entry 551 for
    // both. A switch never set has no entry, and find tells that apart from one set to false,
    // whereas operator[] would add a false entry.
    std::map<DISPID, bool> m_flags; // the browser's switches (Silent, Offline, ...), stored as set
    // Names compare exactly, so two spellings that differ in case are two properties. Values are
    // held as text, without the type of the VARIANT they came in.
    std::map<std::wstring, std::wstring> m_properties; // PutProperty/GetProperty
    std::wstring m_statusText;
};
