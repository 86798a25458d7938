// The update side of the start-up check: the executable's digest against
// the manifest's version, and the progress movie the update dialog plays.
#pragma once
#include <optional>
#include <string>

// The MD5 digest of the executable at `path` (32 lower-case hexadecimal
// characters), or none when it cannot be read.
std::optional<std::wstring> ReadExecutableDigest(const std::wstring& path);

// Where the progress movie is written and played from: "ProgressBar.swf" in
// the temporary folder. Empty when the temporary folder cannot be had (the
// movie would otherwise land in the current folder) or the path would be
// too long.
std::wstring ProgressMoviePath();

// Writes the built-in progress movie to ProgressMoviePath(): 0 on success,
// -1 on failure.
int ExtractProgressMovie();
