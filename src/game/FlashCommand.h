// The commands a movie sends through its FlashCall request, recognised by
// name anywhere in the request text, first match in table order.
#pragma once
#include <cstdint>
#include <string>

enum class FlashCommand {
    None,
    IsDesktop,
    ExitGameToLogin,
    WindowReturn,
    SetSoundBtnOn,
    SetSoundBtnOff,
    SetTitleText,
    SetVerText,
    SyncDesktopTimer,
};

// The first command, in the order above, whose name occurs in `request`
// (case-sensitive substring). Because the search ignores where the name
// stands, an argument that holds an earlier command's name wins over the
// request's own function name.
FlashCommand FindFlashCommand(const std::wstring& request);

// The clock value of "SyncDesktopTimer": leading white space, an optional
// sign and decimal digits, as the C library's wide-text-to-long conversion
// reads them with a 32-bit long; 0 without digits, the nearest limit on
// overflow.
std::int32_t ParseClockSeconds(const std::wstring& text);
