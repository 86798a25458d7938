// The update side of the start-up check: the executable's digest against
// the manifest's version, and the progress movie the update dialog plays.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "framework/File.h"

// The MD5 digest of the executable at `path` (32 lower-case hexadecimal
// characters), or none when it cannot be read.
std::optional<std::wstring> ReadExecutableDigest(const std::wstring& path);

// A file's digest with the handle it was read through. The handle shares
// reading only: while it is open nobody can write, replace, rename or delete
// the file, so a start or copy by path gets the bytes that were checked.
// Close it (or let it go) once the start or copy has returned.
struct HeldDigest {
    CFile file;
    std::wstring digest; // MD5
    std::wstring sha256; // lower-case hexadecimal
    std::uint64_t size = 0;
};

// Opens `path` that way and digests it (MD5 and SHA-256 in one reading);
// none when it cannot be opened (held open for writing elsewhere, say) or
// read, or the system cannot hash.
std::optional<HeldDigest> HoldAndDigest(const std::wstring& path);

// Where the progress movie is written and played from: "ProgressBar.swf" in
// the temporary folder. Empty when the temporary folder cannot be had (the
// movie would otherwise land in the current folder) or the path would be
// too long.
std::wstring ProgressMoviePath();

// Writes the built-in progress movie to ProgressMoviePath(): 0 on success,
// -1 on failure.
int ExtractProgressMovie();

// This build's release number, from its own resource; 0 when it has none.
std::uint32_t OwnReleaseNumber();
