// The report the client sends to the game movie ("GetUserData") when the
// movie asks with "AddUserData": fields separated by "|", nothing escaped,
// e.g. "NoteBook|no|Memory|4096|CPU|name|Display_0|adapter|GPUVersion_0|
// version|GPUDate_0|date".
#pragma once
#include <cstdint>
#include <string>

#include "base/SystemInfo.h"

// At most this many display adapters are reported.
inline constexpr std::size_t kReportedDisplayAdapters = 2;

// A computer counts as a notebook unless the power status reports no system
// battery and no known battery life.
bool IsNotebook(std::uint8_t batteryFlag, std::uint8_t batteryLifePercent);

// "Stage3D|" + userData + "|" when userData is not empty (the text the
// login's support movie supplied), then the notebook, memory, processor and
// display adapter fields of `info`.
std::wstring BuildUserDataReport(const std::wstring& userData, const SystemInfo& info);
