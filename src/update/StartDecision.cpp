#include "update/StartDecision.h"

#include "base/RelaunchCommandLine.h"
#include "update/ManifestRules.h"
#include "update/ManifestSignature.h"

namespace {

// The copy in the data folder installs itself only as the version a fresh
// manifest names: anyone who can write that folder could have put it there.
bool CopyIsTheFetchedVersion(const StartFacts& facts)
{
    if (!facts.manifestFetched || !facts.digest || facts.exever.empty() ||
        !SameDigest(*facts.digest, facts.exever))
        return false;
    // A signed release names its size and SHA-256 too: all three must match.
    if (!facts.signingRequired)
        return true;
    const auto size = ParseExecutableSize(facts.exesize);
    return size && facts.size && *size == *facts.size && facts.sha256 && IsSha256Text(facts.exesha256) &&
           SameDigest(*facts.sha256, facts.exesha256);
}

// A signed release is an update only when it is newer than the running
// build: an old release, even signed, never takes the client back.
bool IsNewerRelease(const StartFacts& facts)
{
    if (!facts.signingRequired)
        return true;
    const auto release = ParseReleaseNumber(facts.release);
    return release && *release > facts.ownRelease;
}

} // namespace

StartDecision DecideStart(const StartFacts& facts)
{
    // Without a data folder no manifest was fetched and no copy can be in
    // it: the login, with nothing to update or install.
    if (facts.dataFolder.empty())
        return {StartAction::ShowLogin, {}};
    if (facts.signingRequired && facts.manifestRefused && !facts.haveManifest)
        return {StartAction::EndUnverified, {}};
    switch (ClassifyStart(facts.itemCount, facts.runningFolder, facts.dataFolder)) {
    case StartKind::PlainStart:
        // An executable that cannot be read for its digest gets no update offer.
        if (facts.digest && DigestDiffers(facts.exever, *facts.digest) && IsNewerRelease(facts))
            return {StartAction::OfferUpdate, {}};
        return {StartAction::ShowLogin, {}};
    case StartKind::RelaunchAndInstall:
        if (!CopyIsTheFetchedVersion(facts))
            return {StartAction::RefuseInstall, {}};
        return {StartAction::InstallOverTarget, facts.copyTarget};
    case StartKind::Relaunch:
        break;
    }
    return {StartAction::ShowLogin, {}};
}

std::wstring DescribeStartDecision(const StartFacts& facts, const StartDecision& decision)
{
    switch (decision.action) {
    case StartAction::OfferUpdate:
        return L"decision: update, the manifest names " + facts.exever + L", running " +
               facts.digest.value_or(L"unreadable");
    case StartAction::InstallOverTarget:
        if (decision.installTarget.empty())
            return L"decision: install, but there is no target to install over";
        return facts.itemCount == 2 ? L"decision: install over the installed path from the registry"
                                    : L"decision: install over the path on the command line";
    case StartAction::EndUnverified:
        return L"decision: end, the server's manifest could not be verified and there is no earlier verified "
               L"copy";
    case StartAction::RefuseInstall:
        if (!facts.manifestFetched)
            return L"decision: no install, no manifest was fetched to check the copy against";
        if (!facts.digest)
            return L"decision: no install, the copy could not be read for its digest";
        if (facts.exever.empty())
            return L"decision: no install, the manifest names no version";
        if (!SameDigest(*facts.digest, facts.exever))
            return L"decision: no install, the copy's digest " + *facts.digest +
                   L" differs from the manifest's " + facts.exever;
        return L"decision: no install, the copy's size or SHA-256 differs from the manifest's";
    case StartAction::ShowLogin:
        break;
    }
    if (facts.dataFolder.empty())
        return L"decision: login, there is no data folder";
    if (facts.itemCount > 1)
        return L"decision: login, relaunched";
    if (facts.exever.empty())
        return L"decision: login, the manifest names no version";
    if (!facts.digest)
        return L"decision: login, the running executable could not be read";
    if (DigestDiffers(facts.exever, *facts.digest))
        return L"decision: login, the manifest's release " + facts.release + L" is not above this build's " +
               std::to_wstring(facts.ownRelease);
    return L"decision: login, running the manifest's version " + facts.exever;
}
