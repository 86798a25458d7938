// What a starting instance does, decided from values alone: the command
// line's shape, where it runs from, the manifest's version and its own
// digest. The application applies the decision.
#pragma once
#include <cstddef>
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
};

enum class StartAction {
    ShowLogin,         // no update due, or a relaunch
    OfferUpdate,       // a plain start whose digest differs from the manifest's version
    InstallOverTarget, // a relaunched copy in the data folder: install, relaunch the target, quit
    // A relaunched copy in the data folder that is not the version of a
    // manifest fetched in this start, or cannot be checked: install
    // nothing, tell the player, quit.
    RefuseInstall
};

struct StartDecision {
    StartAction action = StartAction::ShowLogin;
    std::wstring installTarget; // for InstallOverTarget
};

StartDecision DecideStart(const StartFacts& facts);

// The decision in words for the support log: what the instance does and
// why, with the manifest's version and the running digest (no paths).
std::wstring DescribeStartDecision(const StartFacts& facts, const StartDecision& decision);
