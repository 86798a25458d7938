// What the login and the update dialog share as they lie on the login
// background: the button strip with the manifest's links, a browser showing
// one page, the browser revealed on the first document that completes, and
// the strip fed the dialog's clicks, timer and end.
#pragma once
#include <windows.h>

#include <array>
#include <functional>
#include <string>

#include "base/Manifest.h"
#include "base/Position.h"
#include "controls/BrowserControl.h"
#include "controls/WebUIController.h"
#include "frame/ButtonStrip.h"
#include "frame/ColorKeyDialog.h"

class CStripPageDialog : public CColorKeyDialog {
public:
    // The strip's six controls, in slot order.
    using StripIds = std::array<UINT, kStripSlotCount>;

    // The hand cursor over the strip's buttons.
    BOOL PreTranslateMessage(MSG* msg) override;
    // Clicks and the hover timer go to the strip; it lets go of its
    // pictures once the window is gone.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Opens a pop-up's web address in the player's browser; ShellOpen unless
    // a test records instead.
    std::function<void(const std::wstring&)> m_openLink;

protected:
    // The page is shown at `pageRect` once it completes.
    CStripPageDialog(UINT templateId, CWnd* parent, const Manifest& manifest, const StripIds& stripIds,
                     RectId pageRect);

    // From OnInitDialog: the strip on its controls, with its hover timer.
    void SetUpStrip();
    // From OnInitDialog, once m_browser is bound: the page's host and the
    // navigation to `page`.
    void SetUpPage(const std::wstring& page);
    // The browser's DocumentComplete: the first document other than the
    // blank one shows the browser, once.
    void OnDocumentComplete(IDispatch* browser, VARIANT* url);
    // The browser's NewWindow2 and NewWindow3: no page opens a window of
    // its own (outside the client, with the browser's defaults). A pop-up's
    // http or https address goes to the player's browser; anything else,
    // and NewWindow2, which names none, is dropped.
    void OnNewWindow2(IDispatch* newBrowser, VARIANT_BOOL* cancel);
    void OnNewWindow3(IDispatch* newBrowser, VARIANT_BOOL* cancel, long flags, const std::wstring& context,
                      const std::wstring& url);

    CButtonStrip m_strip;
    CWebUIController m_uiController;
    // The browser has not been shown yet.
    BOOL m_bPagePending = TRUE;
    CBrowserControl m_browser;

private:
    const StripIds m_stripIds;
    const RectId m_pageRect;
};
