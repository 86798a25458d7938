/*
 * Collects the machine's details into one SystemInfo, each probe filling its own part and carrying
 * on when a read fails. The registry readers write the caller's text only on success, so a default
 * set beforehand survives a failure. Driver values and descriptions are read in ANSI form and
 * widened with the thread's code page, while the processor's name is read as wide text.
 */
#include "base/SystemProbe.h"

#include <windows.h>
#include <setupapi.h>

#include <vector>

namespace {

// The display adapter device class.
const GUID kDisplayClass = {0x4D36E968, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

constexpr DWORD kProcessorNameCapacity = 50;
constexpr DWORD kDeviceTextBytes = 128;

std::wstring AnsiToWide(const char* text)
{
    // A source length of -1 makes the count include the terminator: 1 means empty text, 0 a failed
    // conversion.
    const int length = ::MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

std::wstring DriverValue(HKEY key, const char* value)
{
    // Set before the read, because a failed read leaves it in place.
    std::wstring text = SystemInfo::kUnreadable;
    ReadRegistryAnsiText(key, value, kDeviceTextBytes, text);
    return text;
}

} // namespace

bool ReadRegistryText(HKEY root, const wchar_t* subKey, const wchar_t* value, DWORD capacity,
                      std::wstring& text)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // The capacity must be at least 1, since the last unit is written below.
    std::vector<wchar_t> buffer(capacity, L'\0');
    // The registry call counts bytes, not characters: a capacity of 50 is passed as 100.
    DWORD bytes = capacity * sizeof(wchar_t);
    const LSTATUS status = ::RegGetValueW(key, nullptr, value, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes);
    ::RegCloseKey(key);
    // A value too long for the buffer fails here as well, so a name is never returned cut short.
    if (status != ERROR_SUCCESS)
        return false;
    buffer.back() = L'\0';
    text = buffer.data();
    return true;
}

bool ReadRegistryAnsiText(HKEY key, const char* value, DWORD capacityBytes, std::wstring& text)
{
    std::vector<char> buffer(capacityBytes, '\0');
    DWORD bytes = capacityBytes;
    if (::RegGetValueA(key, nullptr, value, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes) != ERROR_SUCCESS)
        return false;
    buffer.back() = '\0';
    text = AnsiToWide(buffer.data());
    return true;
}

void GetPhysicalMemory(std::wstring& memory)
{
    MEMORYSTATUSEX status = {};
    // The call checks this size and fails when it is not set.
    status.dwLength = sizeof(status);
    ::GlobalMemoryStatusEx(&status);
    // The structure starts zeroed, so a failed call yields "0".
    memory = FormatPhysicalMemory(status.ullTotalPhys);
}

void GetProcessorName(std::wstring& name)
{
    ReadRegistryText(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                     L"ProcessorNameString", kProcessorNameCapacity, name);
}

void GetDisplayAdapters(std::vector<DisplayAdapterInfo>& adapters)
{
    HDEVINFO devices = ::SetupDiGetClassDevsW(&kDisplayClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return;
    // The bound is on the vector's size, so adapters already in it count towards the maximum.
    for (DWORD index = 0; adapters.size() < SystemInfo::kMaxDisplayAdapters; ++index) {
        SP_DEVINFO_DATA device = {};
        device.cbSize = sizeof(device);
        // Fails once the index passes the last device, which ends the loop.
        if (!::SetupDiEnumDeviceInfo(devices, index, &device))
            break;
        DisplayAdapterInfo adapter;
        // An unreadable description leaves the buffer empty.
        char description[kDeviceTextBytes] = {};
        ::SetupDiGetDeviceRegistryPropertyA(devices, &device, SPDRP_DEVICEDESC, nullptr,
                                            reinterpret_cast<BYTE*>(description), sizeof(description),
                                            nullptr);
        // Ends the text even when the description fills the whole buffer.
        description[sizeof(description) - 1] = '\0';
        adapter.description = AnsiToWide(description);

        // Reading needs no more than read access, which every user has.
        HKEY driver = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
        // Failure is INVALID_HANDLE_VALUE here, not null, so a null test would miss it.
        if (driver == INVALID_HANDLE_VALUE) {
            adapter.driverVersion = SystemInfo::kUnreadable;
            adapter.driverDate = SystemInfo::kUnreadable;
        } else {
            adapter.driverVersion = DriverValue(driver, "DriverVersion");
            adapter.driverDate = DriverValue(driver, "DriverDate");
            ::RegCloseKey(driver);
        }
        adapters.push_back(std::move(adapter));
    }
    ::SetupDiDestroyDeviceInfoList(devices);
}

SystemInfo ProbeSystem()
{
    SystemInfo info;
    GetPhysicalMemory(info.physicalMemory);
    GetProcessorName(info.processorName);
    GetDisplayAdapters(info.displayAdapters);
    // Zeroed first, so both battery fields read 0 when the call fails.
    SYSTEM_POWER_STATUS power = {};
    ::GetSystemPowerStatus(&power);
    info.batteryFlag = power.BatteryFlag;
    info.batteryLifePercent = power.BatteryLifePercent;
    return info;
}
