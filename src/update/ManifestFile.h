// The update manifest on disk: fetching it into the data folder and reading
// it back as a value.
#pragma once
#include <string>

#include "base/Manifest.h"

// Reads section "update" of a local manifest. Each value holds at most 259
// characters; a missing key or file reads as empty.
Manifest ReadManifest(const std::wstring& localManifestPath);

// Whether a local file can stand as the manifest: an "update" section
// (any case) whose version is usable.
bool IsUsableManifestFile(const std::wstring& path);

// Downloads `address` next to `localManifestPath` and puts it in place only
// when the download succeeded and the file is a manifest (an "update"
// section with a usable version). Otherwise the earlier copy stays as it
// was. True when the local manifest was replaced.
bool FetchManifest(const std::wstring& address, const std::wstring& localManifestPath);
