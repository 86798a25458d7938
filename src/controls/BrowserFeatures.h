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

// The document mode a hosted browser renders in is read per program from
// the key FEATURE_BROWSER_EMULATION under HKCU\Software\Microsoft\Internet
// Explorer\Main\FeatureControl: a DWORD named after the program's file name.
// Sets it to kBrowserEmulationMode for this executable's file name unless it
// already is that: one read per start, a write only when it differs. Nothing
// else is written there. Must run before the first browser is created; a
// failure leaves a support log line and the page renders in the old mode.
void SetBrowserDocumentMode();

// Internet Explorer 11's edge mode, whatever the page's DOCTYPE says.
constexpr unsigned long kBrowserEmulationMode = 11001;
