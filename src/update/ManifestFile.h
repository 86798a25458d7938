// The update manifest on disk: fetching it into the data folder and reading
// it back as a value.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "base/Manifest.h"
#include "update/FetchWatch.h"

// Reads section "update" of a local manifest. Each value holds at most 259
// characters; a missing key or file reads as empty.
Manifest ReadManifest(const std::wstring& localManifestPath);

// Whether a local file can stand as the manifest: an "update" section
// (any case) whose version is usable.
bool IsUsableManifestFile(const std::wstring& path);

// The manifest's address on the update server, with a query that defeats
// every cache on the way.
std::wstring ManifestRequestAddress();

// How long a start waits in all for the manifest (a build setting), and
// the bound of one fetch of it.
std::uint32_t GetManifestWaitMs();
// How long a fetch may receive nothing before it is given up.
constexpr std::uint32_t kManifestQuietMs = 10000;

// Downloads `address` into a file of this process's own beside
// `localManifestPath` and puts it in place only when the download succeeded,
// is whole (as long as its announced length) and is a manifest (an "update"
// section with a usable version). Otherwise the earlier copy stays as it
// was. The fetch is given up when nothing arrived for kManifestQuietMs,
// after `mostMs` in all, or when someone gives `watch` up; a fetch given up
// never replaces the local manifest, however late its answer comes. True
// when the local manifest was replaced.
bool FetchManifest(const std::wstring& address, const std::wstring& localManifestPath,
                   const std::shared_ptr<CFetchWatch>& watch, std::uint32_t mostMs);
// The same with a watch of its own, bounded by the manifest wait.
bool FetchManifest(const std::wstring& address, const std::wstring& localManifestPath);
