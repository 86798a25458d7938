// UTF-8 from the client's UTF-16 texts (UTF-32 where wchar_t is 32 bits, as
// natively): both read the same here.
#pragma once
#include <string>
#include <string_view>

// One code point, at most 0x10FFFF.
void AppendUtf8(std::string& out, char32_t c);

bool IsHighSurrogate(char32_t c);
bool IsLowSurrogate(char32_t c);

// The whole text; a surrogate without its other half becomes U+FFFD.
std::string EncodeUtf8(std::wstring_view text);
