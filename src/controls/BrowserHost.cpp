#include "controls/BrowserHost.h"

#include <exdisp.h>

#include "base/ComPtr.h"
#include "framework/DispatchException.h"
#include "controls/Explorer.h"
#include "controls/WebUIController.h"

namespace {

void NavigateQuietly(CExplorer& explorer, const std::wstring& url)
{
    try {
        explorer.Navigate(url);
    } catch (const CDispatchException&) {
    }
}

} // namespace

void SetUpBrowserHost(CExplorer& explorer, CWebUIController& controller, const std::wstring& target)
{
    explorer.MoveWindow(0, 0, 0, 0);
    NavigateQuietly(explorer, L"about:blank");

    ComPtr<IWebBrowser2> browser;
    if (IUnknown* unknown = explorer.GetControlUnknown()) {
        if (SUCCEEDED(unknown->QueryInterface(IID_IWebBrowser2, browser.PutVoid())) && browser) {
            controller.Set3DBorder(false);
            controller.SetScrollBars(false);
            controller.SetWebBrowser(browser.Get());
            explorer.SetCloseHandler([&controller, alive = controller.Lifetime()] {
                if (!alive.expired())
                    controller.SetWebBrowser(nullptr);
            });
        }
    }
    browser.Reset();

    NavigateQuietly(explorer, target);
}
