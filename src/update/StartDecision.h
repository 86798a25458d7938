// What a starting instance does, decided from values alone: the command
// line's shape, where it runs from, the manifest's version and its own
// digest. The application applies the decision.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct StartFacts {
    std::size_t itemCount = 1;  // command-line items, the program's own path included
    std::wstring runningFolder; // folder of the running executable, with a trailing backslash
    std::wstring dataFolder;    // the data folder, with a trailing backslash; empty: there is none
    std::wstring copyTarget;    // where a copy from the data folder installs itself
    std::wstring exever;        // the manifest's version
    // The running executable's digest; none when it could not be read.
    std::optional<std::wstring> digest;
    // The manifest came from the server in this start, not from the copy
    // an earlier start left in the data folder.
    bool manifestFetched = false;

    // A build with the publisher's keys: only signed manifests count, and
    // an update must be a higher release.
    bool signingRequired = false;
    // The server sent a manifest this build may not use (not signed by a
    // key, or an old one replayed).
    bool manifestRefused = false;
    // A manifest this build may use was read (the fetched one or an earlier
    // verified copy); without one every value above is empty.
    bool haveManifest = false;
    std::wstring release;         // the manifest's signed release number, as read
    std::wstring exesha256;       // the manifest's SHA-256 of the executable
    std::wstring exesize;         // and its size
    std::uint32_t ownRelease = 0; // the running build's release number
    // A copy about to install itself: its own SHA-256 and size.
    std::optional<std::wstring> sha256;
    std::optional<std::uint64_t> size;
};

enum class StartAction {
    ShowLogin,         // no update due, or a relaunch
    OfferUpdate,       // a plain start whose digest differs from the manifest's version
    InstallOverTarget, // a relaunched copy in the data folder: install, relaunch the target, quit
    // A relaunched copy in the data folder that is not the version of a
    // manifest fetched in this start, or cannot be checked: install
    // nothing, tell the player, quit.
    RefuseInstall,
    // The server's manifest could not be verified and no earlier verified
    // copy exists: tell the player and end.
    EndUnverified
};

struct StartDecision {
    StartAction action = StartAction::ShowLogin;
    std::wstring installTarget; // for InstallOverTarget
};

StartDecision DecideStart(const StartFacts& facts);

// The decision in words for the support log: what the instance does and
// why, with the manifest's version and the running digest (no paths).
std::wstring DescribeStartDecision(const StartFacts& facts, const StartDecision& decision);
