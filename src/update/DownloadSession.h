// How the download's internet session finds its proxy.
#pragma once

enum class SessionAccess {
    // The system's settings, proxy scripts (WPAD, PAC) included.
    SystemSettings,
    // The same without the proxy scripts.
    SystemSettingsWithoutScripts,
};

// The session follows the system's settings, its proxy script included,
// whether or not the connection state reports a proxy: the manifest comes
// through urlmon, which runs the script, and on a network that names its
// proxy only in a script the executable must come the same way.
SessionAccess ChooseSessionAccess(bool proxyReported);
