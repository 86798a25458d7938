/*
 * Writes the system information as one line of names and values for the movie.
 */
#include "game/UserDataReport.h"

#include <algorithm>

bool IsNotebook(std::uint8_t batteryFlag, std::uint8_t batteryLifePercent)
{
    // Both signs are needed to rule a notebook out: "no battery" with a charge of 50 still counts
    // as one.
    return !(batteryFlag == SystemInfo::kNoSystemBattery && batteryLifePercent > 100);
}

std::wstring BuildUserDataReport(const std::wstring& userData, const SystemInfo& info)
{
    std::wstring report;
    // This prefix closes with its own bar because NoteBook starts without one, unlike the fields
    // after it.
    if (!userData.empty())
        report += L"Stage3D|" + userData + L"|";
    report += L"NoteBook|";
    report += IsNotebook(info.batteryFlag, info.batteryLifePercent) ? L"yes" : L"no";
    report += L"|Memory|" + info.physicalMemory;
    report += L"|CPU|" + info.processorName;
    // With no adapters the report ends after the processor name.
    const std::size_t count = std::min(info.displayAdapters.size(), kReportedDisplayAdapters);
    for (std::size_t i = 0; i < count; ++i) {
        const DisplayAdapterInfo& adapter = info.displayAdapters[i];
        const std::wstring n = std::to_wstring(i);
        report += L"|Display_" + n + L"|" + adapter.description;
        report += L"|GPUVersion_" + n + L"|" + adapter.driverVersion;
        report += L"|GPUDate_" + n + L"|" + adapter.driverDate;
    }
    return report;
}
