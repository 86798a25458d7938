// The embedded browser's settings for a program that hosts it: Internet
// Explorer's own defaults let pages elevate zones, offer ActiveX installs
// and downloads, and open windows without restriction.
#pragma once

// Turns on, for this process, the feature controls that block zone
// elevation, restrict ActiveX installs and file downloads, and restrict
// windows. Must run before the first browser is created. A control that
// cannot be set leaves a support log line and the debug output's note; the
// client goes on with the browser's defaults for it.
void HardenBrowserFeatures();
