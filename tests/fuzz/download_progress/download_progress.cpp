// The download's progress texts for any byte counts and times: the texts
// read back as the numbers they show, and the percent stays a percent.
// Input, little-endian: a flag byte (bit 0: 64-bit counts; otherwise a
// 32-bit length with at most that many bytes received, as the worker has
// them), 8 bytes length, 8 bytes received, 4 bytes elapsed milliseconds,
// one byte for the last percent; missing bytes read as 0.
#include <cmath>
#include <cstdio>

#include "FuzzText.h"
#include "update/DownloadProgress.h"

namespace {

// The two kilobyte figures of a size text, or false when it is not one.
bool ReadSizeText(const std::wstring& text, double& received, double& length)
{
    int consumed = 0;
    if (std::swscanf(text.c_str(), L"%lf KB / %lf KB%n", &received, &length, &consumed) != 2)
        return false;
    return static_cast<std::size_t>(consumed) == text.size();
}

bool ReadSpeedText(const std::wstring& text, double& speed)
{
    int consumed = 0;
    if (std::swscanf(text.c_str(), L"%lf KB/S%n", &speed, &consumed) != 1)
        return false;
    return static_cast<std::size_t>(consumed) == text.size();
}

// Shown with one decimal: within half a tenth, plus the rounding of doubles.
bool Shows(double shown, double exact)
{
    return std::fabs(shown - exact) <= 0.05 + std::fabs(exact) * 1e-12;
}

template <typename T>
T Take(const std::uint8_t*& data, std::size_t& size)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        const std::uint8_t byte = size > 0 ? *data : 0;
        if (size > 0) {
            ++data;
            --size;
        }
        value |= static_cast<T>(static_cast<T>(byte) << (8 * i));
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bool wide = (Take<std::uint8_t>(data, size) & 1) != 0;
    std::uint64_t length = Take<std::uint64_t>(data, size);
    std::uint64_t received = Take<std::uint64_t>(data, size);
    const std::uint32_t elapsedMs = Take<std::uint32_t>(data, size);
    const int lastPercent = Take<std::uint8_t>(data, size) % 101;
    if (!wide) {
        length &= 0xFFFFFFFFu;
        received = length == 0 ? received & 0xFFFFFFFFu : received % (length + 1);
    }

    const int percent = PercentOf(received, length);
    if (length == 0)
        FUZZ_CHECK(percent == 0);
    else if (received <= length)
        FUZZ_CHECK(percent >= 0 && percent <= 100 && (percent == 100) == (received == length));
    else
        FUZZ_CHECK(percent >= 100);

    const std::wstring sizeText = FormatSizeText(received, length);
    double shownReceived = 0;
    double shownLength = 0;
    FUZZ_CHECK(ReadSizeText(sizeText, shownReceived, shownLength));
    FUZZ_CHECK(Shows(shownReceived, static_cast<double>(received) / 1024.0));
    FUZZ_CHECK(Shows(shownLength, static_cast<double>(length) / 1024.0));

    const std::wstring speedText = FormatSpeedText(received, elapsedMs);
    double speed = 0;
    FUZZ_CHECK(ReadSpeedText(speedText, speed));
    FUZZ_CHECK(std::isfinite(speed) && speed >= 0);

    const DownloadProgress progress = MakeDownloadProgress(received, length, elapsedMs, lastPercent);
    FUZZ_CHECK(progress.strSpeed == speedText);
    if (length == 0) {
        FUZZ_CHECK(progress.strSize.empty() && progress.nPercent == lastPercent);
    } else {
        FUZZ_CHECK(progress.strSize == sizeText && progress.nPercent == percent);
    }
    return 0;
}
