// One progress report of the download worker, and the texts it carries.
#pragma once
#include <cstdint>
#include <string>

struct DownloadProgress {
    std::wstring strSpeed; // average speed since the start, "%4.1f KB/S"
    std::wstring strSize;  // "%4.1f KB / %4.1f KB"; empty while the length is unknown
    int nPercent = 0;      // whole percent of the announced length; 0 while it is unknown
};

// The size text for `received` of `length` bytes (KB = 1024 bytes).
std::wstring FormatSizeText(std::uint64_t received, std::uint64_t length);

// The average speed after `received` bytes in `elapsedMs` milliseconds,
// computed in single precision as the player has always been shown it.
std::wstring FormatSpeedText(std::uint64_t received, std::uint32_t elapsedMs);

// Whole percent of `length` received, rounded down; exact for any 64-bit
// counts (a 32-bit product would wrap past 42 MB, a 64-bit one past 160 PB).
int PercentOf(std::uint64_t received, std::uint64_t length);

// The report for a chunk: size and percent only when the length is known
// (otherwise the percent keeps `lastPercent`).
DownloadProgress MakeDownloadProgress(std::uint64_t received, std::uint64_t length, std::uint32_t elapsedMs,
                                      int lastPercent);
