// What the system probe learns about the machine, as texts, for the user
// data report the game movie asks for. Values that cannot be read stay as
// the probe leaves them: an empty processor name, "null" driver values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DisplayAdapterInfo {
    std::wstring description;
    std::wstring driverVersion;
    std::wstring driverDate;

    bool operator==(const DisplayAdapterInfo&) const = default;
};

struct SystemInfo {
    // The probe records at most this many display adapters.
    static constexpr std::size_t kMaxDisplayAdapters = 8;
    // Written for a driver value that cannot be read.
    static constexpr wchar_t kUnreadable[] = L"null";
    // The power status's battery flag for "no system battery", and its
    // battery life percentage when that is not known.
    static constexpr std::uint8_t kNoSystemBattery = 128;
    static constexpr std::uint8_t kUnknownBatteryLife = 255;

    // Total physical memory in mebibytes, as decimal digits.
    std::wstring physicalMemory;
    // As the system records it, leading blanks and all; empty when unread.
    std::wstring processorName;
    // Present display adapters in enumeration order, at most 8.
    std::vector<DisplayAdapterInfo> displayAdapters;
    std::uint8_t batteryFlag = 0;
    std::uint8_t batteryLifePercent = 0;
};

// Bytes to whole mebibytes (rounded down), as decimal digits.
std::wstring FormatPhysicalMemory(std::uint64_t totalBytes);
