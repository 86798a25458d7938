// The private messages of the game window. All are sent, not posted.
#pragma once
#include <windows.h>

constexpr UINT WM_GAME_SOUND_ON = WM_USER + 102;
constexpr UINT WM_GAME_SOUND_OFF = WM_USER + 103;
constexpr UINT WM_TOGGLE_HIDE = WM_USER + 104;
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 105;
// wParam: the version text's characters, valid only during the call.
constexpr UINT WM_SET_VERSION_TEXT = WM_USER + 106;
// wParam: the clock's seconds as a signed 32-bit number.
constexpr UINT WM_SET_CLOCK = WM_USER + 107;
constexpr UINT WM_SOUND_BUTTON_ON = WM_USER + 108;
constexpr UINT WM_SOUND_BUTTON_OFF = WM_USER + 109;
