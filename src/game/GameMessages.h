// The game window's own message: the tray icon's callback, sent by the
// shell. It carries no pointer. Everything else between the title bar, the
// window and the movie bridge is a call.
#pragma once
#include <windows.h>

// lParam: the mouse message on the icon.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 105;
