#include "controls/BrowserControl.h"

#include <windows.h>
#include <exdisp.h>

#include "base/ComPtr.h"

namespace {

constexpr DISPID kDispidNavigate = 0x68;
constexpr CLSID kWebBrowserClassId = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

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
    return own && own.Get() == other.Get();
}
