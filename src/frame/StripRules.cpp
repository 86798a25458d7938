#include "frame/StripRules.h"

bool RectContains(const LayoutRect& rect, std::int32_t x, std::int32_t y)
{
    return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

std::vector<int> SlotsAt(const StripRects& rects, std::int32_t x, std::int32_t y)
{
    std::vector<int> slots;
    for (int slot = 0; slot < kStripSlotCount; ++slot) {
        if (RectContains(rects[static_cast<size_t>(slot)], x, y))
            slots.push_back(slot);
    }
    return slots;
}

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
