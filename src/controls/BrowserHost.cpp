/*
 * Brings a new browser control to its target page in a fixed order: shrink it, load a blank page,
 * attach the controller, then navigate. A failed navigation is swallowed, so the later steps still
 * run.
 */
#include "controls/BrowserHost.h"

#include <exdisp.h>

#include "base/ComPtr.h"
#include "framework/DispatchException.h"
#include "controls/BrowserControl.h"
#include "controls/WebUIController.h"

namespace {

void NavigateQuietly(CBrowserControl& control, const std::wstring& url)
{
    try {
        control.Navigate(url);
    } catch (const CDispatchException&) {
    }
}

} // namespace

void SetUpBrowserHost(CBrowserControl& control, CWebUIController& controller, const std::wstring& target)
{
    control.MoveWindow(0, 0, 0, 0);
    NavigateQuietly(control, L"about:blank");

    ComPtr<IWebBrowser2> browser;
    if (IUnknown* unknown = control.GetControlUnknown()) {
        if (SUCCEEDED(unknown->QueryInterface(IID_IWebBrowser2, browser.PutVoid())) && browser) {
            controller.Set3DBorder(false);
            controller.SetScrollBars(false);
            controller.SetWebBrowser(browser.Get());
            // The handler may run after the controller is gone, so it checks the lifetime token
            // before it touches the captured reference.
            control.SetCloseHandler([&controller, alive = controller.Lifetime()] {
                if (!alive.expired())
                    controller.SetWebBrowser(nullptr);
            });
        }
    }
    browser.Reset();

    NavigateQuietly(control, target);
}
