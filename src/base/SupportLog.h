// Writing the support log (the format and the bound are in SupportLogLine.h).
// Every line opens the file, appends and closes it again: a crash loses
// nothing, the cache cleaner can delete the file at any time, and the two
// instances of a relaunch (one starting while the other ends) write side by
// side, each line whole.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/SupportLogLine.h"

// Appends `event` to the log in the data folder when that folder exists; it
// is never created for the log's sake, and without a data folder nothing is
// logged. Any thread; failures are silent.
void SupportLog(std::wstring_view event) noexcept;

// The log of one folder.
class CSupportLogFile {
public:
    // `folder` ends in a backslash.
    explicit CSupportLogFile(std::wstring folder, std::uint64_t limit = kSupportLogLimit);

    // True when the whole line was written; false at once for an empty
    // folder.
    bool Append(std::wstring_view event) const noexcept;

    std::wstring LogPath() const { return m_folder + kSupportLogName; }

private:
    void DropOldestHalf() const;

    std::wstring m_folder;
    std::uint64_t m_limit;
};
