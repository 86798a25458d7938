#pragma once
#include <string>

// The text encoded as UTF-8 and those bytes read back in the thread's ANSI
// code page. ASCII text comes back unchanged.
std::wstring RoundTripUtf8(const std::wstring& text);
