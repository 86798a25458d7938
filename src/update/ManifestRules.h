// What the start-up check derives from the update manifest.
#pragma once
#include <string>

// base address (ends in a slash) + publisher + "/version.txt"
std::wstring BuildManifestAddress(const std::wstring& updateBaseUrl, const std::wstring& publisher);

// True when the digest of the running executable differs from the manifest's
// version. An empty version never triggers an update; the comparison ignores
// the case of the hexadecimal letters.
bool DigestDiffers(const std::wstring& exever, const std::wstring& digest);

// Whether a freshly downloaded manifest's version can stand: empty (no
// update offered) or 32 hexadecimal digits. Anything else is a body cut
// short or a page that is no manifest, and would offer an update that no
// download can match.
bool IsUsableManifestVersion(const std::wstring& exever);
