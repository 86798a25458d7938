#include "update/DownloadProgress.h"

#include <cwchar>

namespace {

template <typename... Args>
std::wstring Format(const wchar_t* format, Args... args)
{
    wchar_t buffer[64] = {};
    const int length = std::swprintf(buffer, std::size(buffer), format, args...);
    return length > 0 ? std::wstring(buffer, static_cast<std::size_t>(length)) : std::wstring();
}

} // namespace

std::wstring FormatSizeText(std::uint64_t received, std::uint64_t length)
{
    return Format(L"%4.1f KB / ", received / 1024.0) + Format(L"%4.1f KB", length / 1024.0);
}

std::wstring FormatSpeedText(std::uint64_t received, std::uint32_t elapsedMs)
{
    const float kilobytes = static_cast<float>(received) / 1024.0f;
    const float seconds = static_cast<float>(elapsedMs ? elapsedMs : 10) / 1000.0f;
    return Format(L"%4.1f KB/S", static_cast<double>(kilobytes / seconds));
}

int PercentOf(std::uint64_t received, std::uint64_t length)
{
    if (length == 0)
        return 0;
    return static_cast<int>(received * 100 / length);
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
