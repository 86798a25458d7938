#include "app/StartupCheck.h"

#include <objbase.h>

#include <cstddef>
#include <utility>

#include "app/DesktopShortcut.h"
#include "base/ClientIdentity.h"
#include "base/InstalledPath.h"
#include "base/PathText.h"
#include "base/Paths.h"
#include "base/RandomQuery.h"
#include "base/Relaunch.h"
#include "base/RelaunchCommandLine.h"
#include "base/SupportLog.h"
#include "base/TextCodec.h"
#include "update/ManifestFile.h"
#include "update/ManifestRules.h"
#include "update/SelfInstall.h"
#include "update/StartDecision.h"
#include "update/UpdateCheck.h"

namespace {

// Gathers what the decision needs; the digest is read only for a plain start
// with a version to compare, and the registry only for a two-item relaunch.
StartFacts GatherFacts(const std::vector<std::wstring>& items, const std::wstring& modulePath,
                       const std::wstring& dataFolder, const std::wstring& exever)
{
    StartFacts facts;
    facts.itemCount = items.size();
    facts.runningFolder = FolderOfPath(modulePath);
    facts.dataFolder = dataFolder;
    facts.exever = exever;
    if (items.size() <= 1) {
        if (!exever.empty())
            facts.digest = ReadExecutableDigest(modulePath);
    } else {
        facts.copyTarget = ChooseCopyTarget(items, items.size() == 2 ? ReadInstalledPath() : std::wstring());
    }
    return facts;
}

// Logs and applies the decision; true when the login follows. A copy that
// installs itself over its target quits after the install, so its window
// never shows.
bool ApplyStartDecision(const StartFacts& facts, const std::wstring& modulePath)
{
    const StartDecision decision = DecideStart(facts);
    SupportLog(DescribeStartDecision(facts, decision));
    switch (decision.action) {
    case StartAction::ShowLogin:
        return true;
    case StartAction::OfferUpdate:
        return false;
    case StartAction::InstallOverTarget:
        InstallSelf(modulePath, decision.installTarget);
        return true;
    }
    return true;
}

// The data folder, created when missing, with the start's first log line
// (written once the folder exists, so a first start has it too).
std::wstring PrepareDataFolder(const std::vector<std::wstring>& items)
{
    std::wstring dataFolder = GetDataFolder();
    SupportLog(DescribeStartCommandLine(items));
    return dataFolder;
}

// The manifest download and what the decision needs from it.
CStartupCheck::Gathered FetchAndGather(const std::vector<std::wstring>& items, const std::wstring& modulePath,
                                       const std::wstring& dataFolder)
{
    const std::wstring address =
        BuildManifestAddress(theIdentity.GetUpdateBaseUrl(), theIdentity.GetPublisher());
    const std::wstring localManifest = dataFolder + L"version.txt";
    // A failed download leaves the copy of an earlier start to be read.
    FetchManifest(RoundTripUtf8(address + MakeRandomQuery(L"?")), localManifest);
    CStartupCheck::Gathered gathered;
    gathered.manifest = ReadManifest(localManifest);
    gathered.facts = GatherFacts(items, modulePath, dataFolder, gathered.manifest.version);
    return gathered;
}

// COM for one worker thread, for as long as the object lives.
class ComApartment {
public:
    ComApartment() : m_hr(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(m_hr))
            ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT m_hr;
};

} // namespace

CStartupCheck::CStartupCheck(std::vector<std::wstring> items)
    : m_items(std::move(items)),
      m_modulePath(GetModulePath())
{
}

void CStartupCheck::Begin()
{
    // The shortcut object and the URL moniker want COM on their thread.
    m_shortcutWorker.Start([this] {
        const ComApartment apartment;
        CreateDesktopShortcut(m_modulePath);
        m_bShortcutDone = true;
    });
    m_manifestWorker.Start([this] {
        const ComApartment apartment;
        const std::wstring dataFolder = PrepareDataFolder(m_items);
        m_gathered = FetchAndGather(m_items, m_modulePath, dataFolder);
    });
}

const StartOutcome& CStartupCheck::Finish()
{
    if (m_outcome)
        return *m_outcome;
    m_shortcutWorker.Join();
    m_manifestWorker.Join();
    if (!m_bShortcutDone)
        CreateDesktopShortcut(m_modulePath);
    if (!m_gathered)
        m_gathered = FetchAndGather(m_items, m_modulePath, PrepareDataFolder(m_items));
    const bool goToLogin = ApplyStartDecision(m_gathered->facts, m_modulePath);
    m_outcome = StartOutcome{goToLogin, LimitLinks(m_gathered->manifest)};
    return *m_outcome;
}

Manifest LimitLinks(Manifest manifest)
{
    constexpr std::size_t kMostCharacters = 259;
    for (std::wstring* link :
         {&manifest.executableUrl, &manifest.loginPage, &manifest.officialSite, &manifest.rechargePage,
          &manifest.customerService, &manifest.forum, &manifest.noticePage}) {
        if (link->size() > kMostCharacters)
            link->resize(kMostCharacters);
    }
    return manifest;
}
