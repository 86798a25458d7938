// The update side of the start-up check: the executable's digest against
// the manifest's version, and the progress movie the update dialog plays.
#pragma once
#include <optional>
#include <string>

// The MD5 digest of the executable at `path` (32 lower-case hexadecimal
// characters), or none when it cannot be read.
std::optional<std::wstring> ReadExecutableDigest(const std::wstring& path);

// True when the executable at modulePath differs from the version `exever`;
// extracts the progress movie before answering true. An executable that
// cannot be read for its digest gets no update offer.
bool IsUpdateNeeded(const std::wstring& exever, const std::wstring& modulePath);

// Writes the built-in progress movie to "ProgressBar.swf" in the temporary
// folder: 0 on success, -1 on failure.
int ExtractProgressMovie();
