// The set-up both browser-hosting dialogs run once from OnInitDialog.
#pragma once
#include <string>

class CBrowserControl;
class CWebUIController;

// Hides the browser at (0, 0) with size 0 x 0, navigates to "about:blank",
// attaches `controller` (3-D border and scroll bars off) to the browser, and
// navigates to `target`. The dialog's DocumentComplete handler shows the
// browser later. Failures are silent: without the controller the page gets
// the browser's defaults. The controller is detached again right before the
// browser control closes with its dialog, so that no call reaches it after.
void SetUpBrowserHost(CBrowserControl& control, CWebUIController& controller, const std::wstring& target);
