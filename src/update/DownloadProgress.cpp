/*
 * Turns byte counts and elapsed time into the texts and percent of one progress report.
 * MakeDownloadProgress combines the other functions; with no announced length it leaves the size
 * text empty and carries the last percent over. Percentages use integers alone, so large counts
 * lose no precision.
 */
#include "update/DownloadProgress.h"

#include <climits>
#include <cwchar>

namespace {

template <typename... Args>
std::wstring Format(const wchar_t* format, Args... args)
{
    wchar_t buffer[64] = {};
    // swprintf returns a negative number when the text does not fit, which gives an empty string.
    const int length = std::swprintf(buffer, std::size(buffer), format, args...);
    return length > 0 ? std::wstring(buffer, static_cast<std::size_t>(length)) : std::wstring();
}

// floor(part x 100 / whole) for part < whole, exact for any 64-bit counts:
// the product can need 71 bits, so it is divided bit by bit.
std::uint64_t HundredthsOf(std::uint64_t part, std::uint64_t whole)
{
    if (part <= UINT64_MAX / 100)
        return part * 100 / whole;
    const std::uint64_t low = (part & 0xFFFFFFFFu) * 100;
    const std::uint64_t high = (part >> 32) * 100;
    const std::uint64_t productLow = low + (high << 32);
    // The shift above drops the top bits of high, recovered here; a sum smaller than low has
    // wrapped and carries one more.
    std::uint64_t remainder = (high >> 32) + (productLow < low ? 1 : 0); // the product's high word
    std::uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((productLow >> bit) & 1);
        quotient <<= 1;
        // The remainder stays below whole between steps. A carry means the shifted value passed 64
        // bits, so it exceeds whole, and the wrapping subtraction still comes out right.
        if (carry || remainder >= whole) {
            remainder -= whole;
            quotient |= 1;
        }
    }
    return quotient;
}

} // namespace

std::wstring FormatSizeText(std::uint64_t received, std::uint64_t length)
{
    return Format(L"%4.1f KB / ", received / 1024.0) + Format(L"%4.1f KB", length / 1024.0);
}

std::wstring FormatSpeedText(std::uint64_t received, std::uint32_t elapsedMs)
{
    const float kilobytes = static_cast<float>(received) / 1024.0f;
    // Zero elapsed time counts as 10 ms, which avoids dividing by zero.
    const float seconds = static_cast<float>(elapsedMs ? elapsedMs : 10) / 1000.0f;
    return Format(L"%4.1f KB/S", static_cast<double>(kilobytes / seconds));
}

int PercentOf(std::uint64_t received, std::uint64_t length)
{
    if (length == 0)
        return 0;
    // More than announced reads past 100, up to the largest int.
    const std::uint64_t whole = received / length;
    if (whole > static_cast<std::uint64_t>(INT_MAX / 100 - 1))
        return INT_MAX;
    // 250 of 100 bytes gives whole 2 and rest 50, so 200 + 50 = 250. The limit above keeps the sum
    // within int.
    return static_cast<int>(whole * 100 + HundredthsOf(received % length, length));
}

DownloadProgress MakeDownloadProgress(std::uint64_t received, std::uint64_t length, std::uint32_t elapsedMs,
                                      int lastPercent)
{
    DownloadProgress progress;
    progress.nPercent = lastPercent;
    if (length != 0) {
        progress.strSize = FormatSizeText(received, length);
        progress.nPercent = PercentOf(received, length);
    }
    progress.strSpeed = FormatSpeedText(received, elapsedMs);
    return progress;
}
