/*
 * Turns bytes into mebibyte text: 1073741823 bytes give "1023".
 */
#include "base/SystemInfo.h"

std::wstring FormatPhysicalMemory(std::uint64_t totalBytes)
{
    return std::to_wstring(totalBytes >> 20);
}
