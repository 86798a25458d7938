// Whether a copy about to install itself waits for the process that started
// it, decided from values alone. On Windows a running program's file cannot
// be replaced, so the copy gives the instance that handed over time to end
// before its attempts; any other starter costs nothing.
#pragma once
#include <cstdint>
#include <string>

// Longest wait for the instance that handed over to end.
inline constexpr std::uint32_t kHandOverWaitMs = 30000;

// What the copy found out about the process that started it. Creation times
// are in the system's 100-nanosecond units; 0 when unknown.
struct HandOverParent {
    bool found = false;         // its id was in the process snapshot and it could be opened
    bool imageIsTarget = false; // its program is the file the copy installs over
    std::uint64_t created = 0;
    std::uint64_t selfCreated = 0;
    bool ended = false; // it had already ended when looked at
};

enum class HandOverWait {
    NoParent,     // no starter that could be opened: nothing to wait for
    OtherProgram, // a launcher, a restart manager: not the instance being replaced
    NotOlder,     // its id now names a process younger than the copy (or of unknown age)
    Ended,        // the instance being replaced has ended already
    Wait          // the instance being replaced is still ending
};

HandOverWait DecideHandOverWait(const HandOverParent& parent);

// A path as the comparison of two file names wants it: without a "\\?\"
// (or "\\?\UNC\") prefix, with forward slashes as backslashes. The case is
// left to the caller's case-insensitive comparison.
std::wstring PathForComparison(const std::wstring& path);

// The support log's line: why the copy did not wait, or how long it waited
// and whether the instance ended within the bound.
std::wstring DescribeHandOverWait(HandOverWait decision, std::uint32_t waitedMs, bool parentEnded);
