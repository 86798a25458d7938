/*
 * Reads the player's version text strictly from left to right and compares its four numbers with
 * the minimum; text that cannot be read counts as too old.
 */
#include "game/PlayerVersion.h"

#include <cwctype>
#include <limits>

namespace {

bool IsSpace(wchar_t c)
{
    return std::iswspace(static_cast<std::wint_t>(c)) != 0;
}

// Only 0 to 9, because the value is computed as the distance from L'0'.
bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

} // namespace

std::optional<PlayerVersionNumbers> ParsePlayerVersion(const std::wstring& text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsSpace(text[i]))
        ++i;
    const std::size_t wordStart = i;
    while (i < n && !IsSpace(text[i]))
        ++i;
    if (i == wordStart)
        return std::nullopt;
    const std::size_t gapStart = i;
    while (i < n && IsSpace(text[i]))
        ++i;
    if (i == gapStart)
        return std::nullopt;

    PlayerVersionNumbers numbers = {};
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        if (k > 0) {
            if (i >= n || text[i] != L',')
                return std::nullopt;
            ++i;
        }
        if (i >= n || !IsDigit(text[i]))
            return std::nullopt;
        std::uint64_t value = 0;
        for (; i < n && IsDigit(text[i]); ++i) {
            value = value * 10 + static_cast<std::uint64_t>(text[i] - L'0');
            // Checked after each digit, so value is at most 4294967295 before the next one and the
            // 64-bit sum cannot overflow.
            if (value > std::numeric_limits<std::uint32_t>::max())
                return std::nullopt;
        }
        numbers[k] = static_cast<std::uint32_t>(value);
    }
    return numbers;
}

bool PlayerNeedsUpdate(const std::wstring& versionText)
{
    const std::optional<PlayerVersionNumbers> version = ParsePlayerVersion(versionText);
    // The first differing number decides: 10,1,102,64 is too old, 11,0,0,0 passes.
    return !version || *version < kMinimumPlayerVersion;
}
