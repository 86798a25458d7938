#include "app/StartupCheck.h"

#include "app/DesktopShortcut.h"
#include "app/TarnwickApp.h"
#include "base/Agent.h"
#include "base/InstalledPath.h"
#include "base/PathText.h"
#include "base/Paths.h"
#include "base/RandomQuery.h"
#include "base/Relaunch.h"
#include "base/RelaunchCommandLine.h"
#include "base/SupportLog.h"
#include "base/TextCodec.h"
#include "login/LoginBackgroundDlg.h"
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

void ApplyStartDecision(const StartFacts& facts, CLoginBackgroundDlg& loginWindow,
                        const std::wstring& modulePath)
{
    const StartDecision decision = DecideStart(facts);
    SupportLog(DescribeStartDecision(facts, decision));
    switch (decision.action) {
    case StartAction::ShowLogin:
        loginWindow.m_bGoToLogin = TRUE;
        break;
    case StartAction::OfferUpdate:
        // The update dialog plays the movie; a failure to write it is not fatal.
        ExtractProgressMovie();
        break;
    case StartAction::InstallOverTarget:
        loginWindow.m_bGoToLogin = TRUE;
        InstallSelf(modulePath, decision.installTarget);
        break;
    }
}

} // namespace

void CheckForUpdate(CLoginBackgroundDlg& loginWindow)
{
    CheckForUpdate(theApp, loginWindow, GetCommandLineItems());
}

void CheckForUpdate(CSharedValues& values, CLoginBackgroundDlg& loginWindow,
                    const std::vector<std::wstring>& items)
{
    const std::wstring address = BuildManifestAddress(theAgent.GetUpdateBaseUrl(), theAgent.GetPublisher());
    const std::wstring dataFolder = GetDataFolder();
    // Logged once the data folder exists, so a first start has its line too.
    SupportLog(DescribeStartCommandLine(items));
    const std::wstring localManifest = dataFolder + L"version.txt";
    const std::wstring modulePath = GetModulePath();
    CreateDesktopShortcut(modulePath);

    // A failed download leaves the copy of an earlier start to be read.
    FetchManifest(RoundTripUtf8(address + MakeRandomQuery(L"?")), localManifest);
    const Manifest manifest = ReadManifest(localManifest);
    StoreManifest(values, manifest);

    const StartFacts facts = GatherFacts(items, modulePath, dataFolder, manifest.version);
    ApplyStartDecision(facts, loginWindow, modulePath);
}

void StoreManifest(CSharedValues& values, const Manifest& manifest)
{
    values.m_pszExeUrl = CSharedValues::MakeLinkBuffer(manifest.executableUrl);
    values.m_pszLoginWeb = CSharedValues::MakeLinkBuffer(manifest.loginPage);
    values.m_pszOffWeb = CSharedValues::MakeLinkBuffer(manifest.officialSite);
    values.m_pszChaWeb = CSharedValues::MakeLinkBuffer(manifest.rechargePage);
    values.m_pszCusWeb = CSharedValues::MakeLinkBuffer(manifest.customerService);
    values.m_pszBbsWeb = CSharedValues::MakeLinkBuffer(manifest.forum);
    values.m_pszNoticeWeb = CSharedValues::MakeLinkBuffer(manifest.noticePage);
    values.m_strExeVersion = manifest.version;
}

void HandleRelaunch(CLoginBackgroundDlg& loginWindow, const std::vector<std::wstring>& items)
{
    const std::wstring modulePath = GetModulePath();
    const StartFacts facts = GatherFacts(items, modulePath, GetDataFolder(), {});
    ApplyStartDecision(facts, loginWindow, modulePath);
}
