// What the start-up check derives from the update manifest.
#pragma once
#include <string>

// base address (ends in a slash) + publisher + "/version.txt"
std::wstring BuildManifestAddress(const std::wstring& updateBaseUrl, const std::wstring& publisher);

// The one comparison of two digests: equal length and the same characters,
// ignoring the case of the hexadecimal letters. It has no rule for an empty
// version; each caller states its own.
bool SameDigest(const std::wstring& a, const std::wstring& b);

// At start: true when the running executable's digest differs from the
// manifest's version. An empty version means "no update", never a mismatch.
bool DigestDiffers(const std::wstring& exever, const std::wstring& digest);

// Whether a freshly downloaded manifest's version can stand: empty (no
// update offered) or 32 hexadecimal digits. Anything else is a body cut
// short or a page that is no manifest, and would offer an update that no
// download can match.
bool IsUsableManifestVersion(const std::wstring& exever);
