/*
 * Judges a link by its prefix alone, folding only A to Z so the locale plays no part.
 */
#include "base/WebLink.h"

namespace {

// `prefix` is lower-case ASCII; schemes compare without regard to case.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size())
            return false;
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != prefix[i])
            return false;
    }
    return text.size() > i;
}

} // namespace

bool IsWebLink(const std::wstring& link)
{
    return StartsWithNoCase(link, L"http://") || StartsWithNoCase(link, L"https://");
}
