#include "controls/BrowserHost.h"

#include <exdisp.h>

#include "base/ComPtr.h"
#include "framework/DispatchException.h"
#include "controls/BrowserControl.h"
#include "controls/WebUIController.h"

namespace {

void NavigateQuietly(CBrowserControl& browser, const std::wstring& url)
{
    try {
        browser.Navigate(url);
    } catch (const CDispatchException&) {
    }
}

} // namespace

void SetUpBrowserHost(CBrowserControl& browser, CWebUIController& controller, const std::wstring& target)
{
    browser.MoveWindow(0, 0, 0, 0);
    NavigateQuietly(browser, L"about:blank");

    ComPtr<IWebBrowser2> browser;
    if (IUnknown* unknown = browser.GetControlUnknown()) {
        if (SUCCEEDED(unknown->QueryInterface(IID_IWebBrowser2, browser.PutVoid())) && browser) {
            controller.Set3DBorder(false);
            controller.SetScrollBars(false);
            controller.SetWebBrowser(browser.Get());
            browser.SetCloseHandler([&controller, alive = controller.Lifetime()] {
                if (!alive.expired())
                    controller.SetWebBrowser(nullptr);
            });
        }
    }
    browser.Reset();

    NavigateQuietly(browser, target);
}
