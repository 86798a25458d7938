#include "update/StartDecision.h"

#include "base/RelaunchCommandLine.h"
#include "update/ManifestRules.h"

StartDecision DecideStart(const StartFacts& facts)
{
    switch (ClassifyStart(facts.itemCount, facts.runningFolder, facts.dataFolder)) {
    case StartKind::PlainStart:
        // An executable that cannot be read for its digest gets no update offer.
        if (facts.digest && DigestDiffers(facts.exever, *facts.digest))
            return {StartAction::OfferUpdate, {}};
        return {StartAction::ShowLogin, {}};
    case StartKind::RelaunchAndInstall:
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
    case StartAction::ShowLogin:
        break;
    }
    if (facts.itemCount > 1)
        return L"decision: login, relaunched";
    if (facts.exever.empty())
        return L"decision: login, the manifest names no version";
    if (!facts.digest)
        return L"decision: login, the running executable could not be read";
    return L"decision: login, running the manifest's version " + facts.exever;
}
