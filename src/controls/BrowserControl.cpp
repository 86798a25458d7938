/*
 * Wraps the WebBrowser control: it starts navigations, tells the control's own browser object from
 * a frame's, and answers the commands the browser sends its host. Of the document host group only
 * the script error command is handled, and its answer keeps the page running without a dialog.
 * Commands of other groups go to the base class.
 */
#include "controls/BrowserControl.h"

#include <windows.h>
#include <exdisp.h>

#include "base/SupportLog.h"

namespace {

constexpr DISPID kDispidNavigate = 0x68;
constexpr CLSID kWebBrowserClassId = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
constexpr GUID kDocHostCommandGroup = {
    0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};

// The identity of the document a script error names (null when it names none).
ComPtr<IUnknown> DocumentIdentity(const VARIANT* in)
{
    ComPtr<IUnknown> identity;
    if (!in)
        return identity;
    IUnknown* named = nullptr;
    // Both kinds hold an interface pointer in the same place of the union, and IDispatch derives
    // from IUnknown, so punkVal reads either.
    if (in->vt == VT_UNKNOWN || in->vt == VT_DISPATCH)
        named = in->punkVal;
    // COM promises one fixed pointer per object only for IUnknown, so the identity is asked for
    // and not taken from the pointer as given.
    if (named)
        named->QueryInterface(IID_IUnknown, identity.PutVoid());
    return identity;
}

} // namespace

const CLSID& CBrowserControl::ClassId()
{
    return kWebBrowserClassId;
}

const IID& CBrowserControl::EventsId()
{
    return DIID_DWebBrowserEvents2;
}

void CBrowserControl::Navigate(const std::wstring& url)
{
    InvokeMethod(kDispidNavigate,
                 {url, CVariant::NullRef(), CVariant::NullRef(), CVariant::NullRef(), CVariant::NullRef()});
}

bool CBrowserControl::IsTopLevel(IDispatch* browser) const noexcept
{
    IUnknown* control = GetControlUnknown();
    if (!browser || !control)
        return false;
    ComPtr<IUnknown> own;
    ComPtr<IUnknown> other;
    if (FAILED(control->QueryInterface(IID_IUnknown, own.PutVoid())) ||
        FAILED(browser->QueryInterface(IID_IUnknown, other.PutVoid())))
        return false;
    // Without the first test, two null pointers would count as the same object.
    return own && own.Get() == other.Get();
}

const GUID& CBrowserControl::DocHostCommandGroup()
{
    return kDocHostCommandGroup;
}

HRESULT CBrowserControl::QueryCommandStatus(const GUID* group, ULONG count, OLECMD* commands,
                                            OLECMDTEXT* text)
{
    if (!group || !IsEqualGUID(*group, kDocHostCommandGroup))
        return COleControlWnd::QueryCommandStatus(group, count, commands, text);
    // A null array is accepted when the count is zero, as there is nothing to fill in.
    if (count && !commands)
        return E_POINTER;
    for (ULONG i = 0; i < count; ++i)
        commands[i].cmdf = commands[i].cmdID == kShowScriptError ? OLECMDF_SUPPORTED | OLECMDF_ENABLED : 0;
    if (text)
        text->cwActual = 0;
    return S_OK;
}

HRESULT CBrowserControl::ExecCommand(const GUID* group, DWORD id, DWORD options, VARIANT* in, VARIANT* out)
{
    if (!group || !IsEqualGUID(*group, kDocHostCommandGroup))
        return COleControlWnd::ExecCommand(group, id, options, in, out);
    if (id != kShowScriptError)
        return OLECMDERR_E_NOTSUPPORTED;
    // A login page with a faulty script still logs the player in: its
    // errors are neither shown nor allowed to stop the page's other scripts.
    if (out) {
        ::VariantClear(out);
        // VARIANT_TRUE tells the browser to go on running the page's scripts. The variant was
        // cleared first, so whatever it held is released before the overwrite.
        out->vt = VT_BOOL;
        out->boolVal = VARIANT_TRUE;
    }
    ComPtr<IUnknown> document = DocumentIdentity(in);
    // The flag tells "nothing logged yet" from "logged for an error without a document", since the
    // pointer is null in both cases. Only the last document is remembered: errors from A, A, B, A
    // leave three lines.
    if (!m_bErrorLogged || document.Get() != m_loggedErrorDocument.Get()) {
        SupportLog(L"browser: a page's script error not shown");
        m_loggedErrorDocument = std::move(document);
        m_bErrorLogged = true;
    }
    return S_OK;
}
