// The update manifest on disk: fetching it into the data folder and reading
// it back as a value.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <optional>
#include <vector>

#include "base/Manifest.h"
#include "update/FetchWatch.h"
#include "update/PublisherSignature.h"
#include "update/UpdateCheck.h"

// Reads section "update" of a local manifest. Each value holds at most 259
// characters; a missing key or file reads as empty.
Manifest ReadManifest(const std::wstring& localManifestPath);

// The manifest's address on the update server, without a query: what the
// publisher signs it for.
std::wstring ManifestAddress();

// A manifest file as this build may use it. Without keys, whatever the file
// says (an absent file reads as empty). With keys, only a manifest that a
// key signed for `address`, with no repeated section or key and well-formed
// signed values; otherwise none, and `why` says what is wrong.
struct CheckedManifest {
    std::optional<Manifest> manifest;
    std::wstring why;
};
CheckedManifest ReadCheckedManifest(const std::wstring& path,
                                    const std::vector<PublisherKey>& keys = BuiltInPublisherKeys(),
                                    const std::wstring& address = ManifestAddress());

// Whether a local file can stand as the manifest: an "update" section
// (any case) whose version is usable.
bool IsUsableManifestFile(const std::wstring& path);

// ManifestAddress() with a query that defeats every cache on the way.
std::wstring ManifestRequestAddress();

// How long a start waits in all for the manifest (a build setting), and
// the bound of one fetch of it.
std::uint32_t GetManifestWaitMs();
// How long a fetch may receive nothing before it is given up.
constexpr std::uint32_t kManifestQuietMs = 10000;

enum class FetchResult {
    Replaced, // the local manifest is the server's
    Kept,     // no manifest came (a failure, a cut, no manifest, given up): the earlier copy stays
    Refused,  // a manifest came that this build may not use: the earlier copy stays
};

// Downloads `address` into a file of this process's own beside
// `localManifestPath` and puts it in place only when the download succeeded,
// is whole (as long as its announced length), is a manifest (an "update"
// section with a usable version) and, with keys, is signed by one of them
// for `address` without its query, and names no release below
// `leastRelease` (the running build's) or the earlier copy's (an old
// manifest replayed). Otherwise the earlier copy stays as it was. The fetch
// is given up when nothing arrived for kManifestQuietMs, after `mostMs` in
// all, or when someone gives `watch` up; a fetch given up never replaces
// the local manifest, however late its answer comes.
FetchResult FetchManifest(const std::wstring& address, const std::wstring& localManifestPath,
                          const std::shared_ptr<CFetchWatch>& watch, std::uint32_t mostMs,
                          const std::vector<PublisherKey>& keys = BuiltInPublisherKeys(),
                          std::uint32_t leastRelease = OwnReleaseNumber());
// The same with a watch of its own, bounded by the manifest wait.
FetchResult FetchManifest(const std::wstring& address, const std::wstring& localManifestPath,
                          const std::vector<PublisherKey>& keys = BuiltInPublisherKeys(),
                          std::uint32_t leastRelease = OwnReleaseNumber());
