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
