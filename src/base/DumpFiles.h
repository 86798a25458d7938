// The names of the client's crash and hang reports, and which of them go
// when a new one is written. Pure: the folder is read and written elsewhere.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The folder of the data folder the reports go into, with its backslash.
inline constexpr wchar_t kDumpFolderName[] = L"crashes\\";
// The most reports kept: the oldest go first.
inline constexpr std::size_t kDumpsKept = 5;

enum class DumpKind { Crash, Hang };

// A UTC moment as the system clock gives it.
struct DumpTime {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// "2026-12-18_06-01-02.345_1234_crash.dmp": the date and time first, so
// that names sort oldest first, then the process id and the kind.
std::wstring DumpFileName(const DumpTime& time, unsigned long processId, DumpKind kind);

// Whether `name` is a report name of DumpFileName's form; nothing else in
// the folder is ever removed.
bool IsDumpFileName(const std::wstring& name);

// Of the names in the folder, the reports to remove so that at most `keep`
// remain: the oldest, oldest first. Other names are left out.
std::vector<std::wstring> DumpsToRemove(std::vector<std::wstring> names, std::size_t keep = kDumpsKept);
