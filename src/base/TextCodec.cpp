/*
 * Encodes text as UTF-8 and decodes it in another code page, each time measuring first and
 * converting second. Under code page 1252, U+00E9 becomes bytes C3 A9 and comes back as two
 * characters.
 */
#include "base/TextCodec.h"

#include <windows.h>

#include <string>

std::wstring RoundTripUtf8(const std::wstring& text)
{
    // The count includes the terminator.
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);

    const int units = ::MultiByteToWideChar(CP_THREAD_ACP, 0, utf8.c_str(), -1, nullptr, 0);
    if (units <= 0)
        return {};
    std::wstring result(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, utf8.c_str(), -1, result.data(), units);
    result.resize(static_cast<std::size_t>(units) - 1); // drop the terminator
    return result;
}
