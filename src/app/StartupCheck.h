// The start-up check: fetch the update manifest, refresh the desktop
// shortcut, decide between the login and an update, and run the install of
// a freshly downloaded copy. Its outcome is decided before any window shows.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/WorkerThread.h"
#include "base/Manifest.h"
#include "base/UpdateLock.h"
#include "update/StartDecision.h"
#include "update/UpdateCheck.h"

// What the check hands on, as one value: which child the login background
// carries, and the manifest the child reads its links from.
struct StartOutcome {
    // The login; false: the update dialog.
    bool goToLogin = false;
    // Its links cut to 259 characters (see LimitLinks).
    Manifest manifest;
    // The start ends with no window of its own: a downloaded copy that
    // installed itself (or refused to), a second start while this user
    // updates. A quit request has been posted.
    bool endsHere = false;
};

// The check split in two for a quicker start. Begin starts its slow half on
// worker threads (the shortcut on one; the data folder, the manifest
// download and reading and the digest on the other) while the UI thread
// builds the login window; Finish waits for them and makes the decision on
// the UI thread, before the window is shown. Finish waits for the manifest
// only so long (GetManifestWaitMs): then the start goes on with the copy of
// an earlier start, and the fetch, given up, never replaces it. It waits
// for the shortcut only kShortcutWaitMs: a desktop on a slow share holds
// the window back no longer; that worker then writes it alone, or never.
class CStartupCheck {
public:
    static constexpr unsigned long kShortcutWaitMs = 5000;

    explicit CStartupCheck(std::vector<std::wstring> items);
    // Waits for the workers Finish did not give up on (they run alone).
    ~CStartupCheck() = default;

    CStartupCheck(const CStartupCheck&) = delete;
    CStartupCheck& operator=(const CStartupCheck&) = delete;

    void Begin();
    // Decides once and applies the decision (a downloaded copy installs
    // itself); later calls return the same outcome. What a worker could not
    // finish (it threw and was reported, or never started, as without Begin)
    // is done here.
    const StartOutcome& Finish();

    // A relaunched copy in the data folder: a start that installs (or
    // refuses to) and ends, with no window. Known from the command line and
    // the paths alone, so it can decide before any window exists.
    bool InstallsItself() const;

    // What the slow half leaves for the decision.
    struct Gathered {
        Manifest manifest;
        StartFacts facts;
        // A copy about to install itself: its own file, held from its digest
        // until the install is over.
        std::optional<HeldDigest> ownFile;
    };

private:
    // What the manifest worker works on and leaves: shared with it, since
    // it may run on after Finish stopped waiting for it.
    struct ManifestRun;
    // The same for the shortcut's worker.
    struct ShortcutRun;

    // The worker's result, or none when it failed (or never started) and
    // the check is to be done here. Waits at most the manifest wait.
    std::optional<Gathered> WaitForManifest();
    // Waits at most kShortcutWaitMs for the shortcut's worker; writes the
    // shortcut here only when that worker failed or never started.
    void WaitForShortcut();

    const std::vector<std::wstring> m_items;
    const std::wstring m_modulePath;
    std::shared_ptr<ShortcutRun> m_shortcutRun;
    std::optional<Gathered> m_gathered;
    std::shared_ptr<ManifestRun> m_manifestRun;
    std::optional<StartOutcome> m_outcome;
    // Held from an update's decision until the process ends.
    CUpdateLock m_updateLock;
    // Declared last: destroyed (joined) first, while what they write lives.
    CWorkerThread m_shortcutWorker;
    CWorkerThread m_manifestWorker;
};

// The manifest with each link cut to 259 characters, the most the client
// has ever held of one; the version is kept whole.
Manifest LimitLinks(Manifest manifest);
