#include "app/StartupCheck.h"

#include <objbase.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

#include "app/DesktopShortcut.h"
#include "app/TestHooks.h"
#include "app/UpdateGuard.h"
#include "base/ClientIdentity.h"
#include "base/InstalledPath.h"
#include "base/Language.h"
#include "base/PathText.h"
#include "base/Paths.h"
#include "base/RandomQuery.h"
#include "base/Relaunch.h"
#include "base/RelaunchCommandLine.h"
#include "base/SupportLog.h"
#include "base/TextCodec.h"
#include "framework/ComApartment.h"
#include "framework/MessageBox.h"
#include "update/ManifestFile.h"
#include "update/ManifestRules.h"
#include "update/SelfInstall.h"
#include "update/StartDecision.h"
#include "update/UpdateCheck.h"

namespace {

// Gathers what the decision needs; the digest is read only for a plain start
// with a version to compare, or for a copy about to install itself, whose
// own file stays held from its digest to the end of the install; the
// registry only for a two-item relaunch.
StartFacts GatherFacts(const std::vector<std::wstring>& items, const std::wstring& modulePath,
                       const std::wstring& dataFolder, const std::optional<Manifest>& manifest,
                       FetchResult fetch, std::optional<HeldDigest>& ownFile)
{
    StartFacts facts;
    facts.itemCount = items.size();
    facts.runningFolder = FolderOfPath(modulePath);
    facts.dataFolder = dataFolder;
    facts.manifestFetched = fetch == FetchResult::Replaced && manifest.has_value();
    facts.signingRequired = !BuiltInPublisherKeys().empty();
    facts.manifestRefused = fetch == FetchResult::Refused;
    facts.haveManifest = manifest.has_value();
    if (manifest) {
        facts.exever = manifest->version;
        facts.release = manifest->release;
        facts.exesha256 = manifest->executableSha256;
        facts.exesize = manifest->executableSize;
    }
    facts.ownRelease = OwnReleaseNumber();
    if (items.size() <= 1) {
        if (!facts.exever.empty())
            facts.digest = ReadExecutableDigest(modulePath);
    } else {
        facts.copyTarget = ChooseCopyTarget(items, items.size() == 2 ? ReadInstalledPath() : std::wstring());
        if (!dataFolder.empty() && ClassifyStart(facts.itemCount, facts.runningFolder, dataFolder) ==
                                       StartKind::RelaunchAndInstall) {
            ownFile = HoldAndDigest(modulePath);
            if (ownFile) {
                facts.digest = ownFile->digest;
                facts.sha256 = ownFile->sha256;
                facts.size = ownFile->size;
            }
        }
    }
    return facts;
}

// Logs and applies the decision; says what follows, without the manifest.
// A copy that installs itself over its target, or refuses to, quits
// afterwards, so its window never shows. The copy's own file is let go once
// the install is over.
StartOutcome ApplyStartDecision(const StartFacts& facts, const std::wstring& modulePath,
                                std::optional<HeldDigest>& ownFile, CUpdateLock& updateLock)
{
    const StartDecision decision = DecideStart(facts);
    SupportLog(DescribeStartDecision(facts, decision));
    StartOutcome outcome;
    outcome.goToLogin = true;
    switch (decision.action) {
    case StartAction::ShowLogin:
        break;
    case StartAction::OfferUpdate:
        // Only the start that updates takes the lock: the relaunches of the
        // hand-over never look at it, as its holder may still be ending.
        if (TakeUpdateLock(updateLock)) {
            outcome.goToLogin = false;
            return outcome;
        }
        ::PostQuitMessage(0);
        outcome.endsHere = true;
        break;
    case StartAction::InstallOverTarget:
        InstallSelf(modulePath, decision.installTarget, facts.digest.value_or(L""));
        outcome.endsHere = true;
        break;
    case StartAction::RefuseInstall:
        RefuseSelfInstall();
        outcome.endsHere = true;
        break;
    case StartAction::EndUnverified:
        AfxMessageBox(theLanguage.GetText(TextId::ManifestUnverified), MB_OK | MB_ICONWARNING);
        ::PostQuitMessage(0);
        outcome.endsHere = true;
        break;
    }
    ownFile.reset();
    return outcome;
}

// The data folder, created when missing, with the start's first log line
// (written once the folder exists, so a first start has it too). Empty when
// there is no per-user folder for it.
std::wstring PrepareDataFolder(const std::vector<std::wstring>& items)
{
    std::wstring dataFolder = GetDataFolder();
    SupportLog(DescribeStartCommandLine(items));
    return dataFolder;
}

// What the decision needs, from the local manifest as it is now. In a build
// with keys a local copy that does not verify is not read: anyone who can
// write the data folder could have put it there.
CStartupCheck::Gathered GatherFromLocalManifest(const std::vector<std::wstring>& items,
                                                const std::wstring& modulePath,
                                                const std::wstring& dataFolder, FetchResult fetch)
{
    CStartupCheck::Gathered gathered;
    std::optional<Manifest> manifest;
    if (!dataFolder.empty()) {
        CheckedManifest checked = ReadCheckedManifest(dataFolder + L"version.txt");
        if (!checked.manifest && fetch != FetchResult::Refused && !checked.why.empty() &&
            ::GetFileAttributesW((dataFolder + L"version.txt").c_str()) != INVALID_FILE_ATTRIBUTES)
            SupportLog(L"manifest: the local copy is not read, " + checked.why);
        manifest = std::move(checked.manifest);
    }
    if (manifest)
        gathered.manifest = *manifest;
    gathered.facts = GatherFacts(items, modulePath, dataFolder, manifest, fetch, gathered.ownFile);
    return gathered;
}

// The manifest download and what the decision needs from it. Without a data
// folder nothing is fetched: there is nowhere to keep it, and no update can
// be downloaded either.
// `mostMs` bounds the fetch.
CStartupCheck::Gathered FetchAndGather(const std::vector<std::wstring>& items, const std::wstring& modulePath,
                                       const std::wstring& dataFolder,
                                       const std::shared_ptr<CFetchWatch>& watch, std::uint32_t mostMs)
{
    FetchResult fetch = FetchResult::Kept;
    // A failed download leaves the copy of an earlier start to be read.
    if (!dataFolder.empty())
        fetch = FetchManifest(ManifestRequestAddress(), dataFolder + L"version.txt", watch, mostMs);
    return GatherFromLocalManifest(items, modulePath, dataFolder, fetch);
}

} // namespace

struct CStartupCheck::ManifestRun {
    ManifestRun(std::vector<std::wstring> items_, std::wstring modulePath_)
        : items(std::move(items_)),
          modulePath(std::move(modulePath_)),
          watch(std::make_shared<CFetchWatch>(::GetTickCount()))
    {
    }

    const std::vector<std::wstring> items;
    const std::wstring modulePath;
    const std::shared_ptr<CFetchWatch> watch;
    std::mutex lock;
    std::condition_variable ended;
    bool bEnded = false;              // guarded by lock
    std::optional<Gathered> gathered; // guarded by lock; none when the worker failed

    void End(std::optional<Gathered> result)
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            gathered = std::move(result);
            bEnded = true;
        }
        ended.notify_all();
    }
};

struct CStartupCheck::ShortcutRun {
    std::mutex lock;
    std::condition_variable ended;
    bool bEnded = false; // guarded by lock
    bool bDone = false;  // guarded by lock; false when the worker threw

    void End(bool done)
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            bDone = done;
            bEnded = true;
        }
        ended.notify_all();
    }
};

CStartupCheck::CStartupCheck(std::vector<std::wstring> items)
    : m_items(std::move(items)),
      m_modulePath(GetModulePath())
{
}

void CStartupCheck::Begin()
{
    // The shortcut object and the URL moniker want COM on their thread.
    // The body holds only the shared run and its own path: Finish may stop
    // waiting for it.
    m_shortcutRun = std::make_shared<ShortcutRun>();
    if (!m_shortcutWorker.Start([run = m_shortcutRun, modulePath = m_modulePath] {
            struct EndGuard {
                ShortcutRun& run;
                bool done;
                ~EndGuard() { run.End(done); }
            } guard{*run, false};
            const ComApartment apartment;
            if (const unsigned long holdMs = ShortcutHoldTestHookMs())
                ::Sleep(holdMs);
            CreateDesktopShortcut(modulePath);
            guard.done = true;
        }))
        m_shortcutRun.reset();
    m_manifestRun = std::make_shared<ManifestRun>(m_items, m_modulePath);
    // The body holds only the shared run: Finish may stop waiting for it.
    const bool started = m_manifestWorker.Start([run = m_manifestRun] {
        // Ends the run however the body ends, a thrown error included.
        struct EndGuard {
            ManifestRun& run;
            std::optional<Gathered> result;
            ~EndGuard() { run.End(std::move(result)); }
        } guard{*run, std::nullopt};
        const ComApartment apartment;
        const std::wstring dataFolder = PrepareDataFolder(run->items);
        // Finish's wait bounds this fetch; its own bound, further out, only
        // ends a fetch nobody waits for any more.
        guard.result =
            FetchAndGather(run->items, run->modulePath, dataFolder, run->watch, 2 * GetManifestWaitMs());
    });
    if (!started)
        m_manifestRun.reset();
}

std::optional<CStartupCheck::Gathered> CStartupCheck::WaitForManifest()
{
    if (!m_manifestRun)
        return std::nullopt;
    const std::shared_ptr<ManifestRun> run = std::move(m_manifestRun);
    std::unique_lock<std::mutex> hold(run->lock);
    if (run->ended.wait_for(hold, std::chrono::milliseconds(GetManifestWaitMs()),
                            [&] { return run->bEnded; })) {
        std::optional<Gathered> gathered = std::move(run->gathered);
        hold.unlock();
        m_manifestWorker.Join();
        return gathered;
    }
    hold.unlock();
    // The start goes on without this fetch, which from now on never
    // replaces the local manifest: the earlier copy decides, as it does
    // after a failed fetch.
    run->watch->GiveUp();
    m_manifestWorker.Detach();
    SupportLog(L"manifest: not fetched within " + std::to_wstring(GetManifestWaitMs() / 1000) +
               L" s; the start goes on with the earlier copy");
    return GatherFromLocalManifest(m_items, m_modulePath, GetDataFolder(), FetchResult::Kept);
}

void CStartupCheck::WaitForShortcut()
{
    if (!m_shortcutRun) {
        CreateDesktopShortcut(m_modulePath);
        return;
    }
    const std::shared_ptr<ShortcutRun> run = std::move(m_shortcutRun);
    std::unique_lock<std::mutex> hold(run->lock);
    if (run->ended.wait_for(hold, std::chrono::milliseconds(kShortcutWaitMs), [&] { return run->bEnded; })) {
        const bool done = run->bDone;
        hold.unlock();
        m_shortcutWorker.Join();
        if (!done)
            CreateDesktopShortcut(m_modulePath);
        return;
    }
    hold.unlock();
    // Never written a second time from here: the worker may be halfway
    // through its own write. It holds nothing of the check and never holds
    // the program's exit.
    m_shortcutWorker.Detach();
    SupportLog(L"shortcut: not written within " + std::to_wstring(kShortcutWaitMs / 1000) +
               L" s; the start goes on without waiting for it");
}

const StartOutcome& CStartupCheck::Finish()
{
    if (m_outcome)
        return *m_outcome;
    m_gathered = WaitForManifest();
    WaitForShortcut();
    if (!m_gathered)
        m_gathered = FetchAndGather(m_items, m_modulePath, PrepareDataFolder(m_items),
                                    std::make_shared<CFetchWatch>(::GetTickCount()), GetManifestWaitMs());
    // Told here, on the UI thread: the workers never show a window.
    if (m_gathered->facts.dataFolder.empty())
        AfxMessageBox(theLanguage.GetText(TextId::NoDataFolder), MB_OK | MB_ICONWARNING);
    m_outcome = ApplyStartDecision(m_gathered->facts, m_modulePath, m_gathered->ownFile, m_updateLock);
    m_outcome->manifest = LimitLinks(m_gathered->manifest);
    return *m_outcome;
}

bool CStartupCheck::InstallsItself() const
{
    const std::wstring dataFolder = GetDataFolderPath();
    return !dataFolder.empty() && ClassifyStart(m_items.size(), FolderOfPath(m_modulePath), dataFolder) ==
                                      StartKind::RelaunchAndInstall;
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
