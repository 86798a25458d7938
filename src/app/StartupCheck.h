// The start-up check: fetch the update manifest, store its links, refresh
// the desktop shortcut, decide between the login and an update, and run the
// install of a freshly downloaded copy. Runs before any window is shown.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "base/SharedValues.h"
#include "framework/WorkerThread.h"
#include "update/Manifest.h"
#include "update/StartDecision.h"

class CLoginBackgroundDlg;

// With the application's shared values and the process command line.
void CheckForUpdate(CLoginBackgroundDlg& loginWindow);
// The same with the values and the command line (split into items) given.
void CheckForUpdate(CSharedValues& values, CLoginBackgroundDlg& loginWindow,
                    const std::vector<std::wstring>& items);

// The same check split in two for a quicker start. Begin starts its slow
// half on worker threads (the shortcut on one; the data folder, the manifest
// download and reading and the digest on the other) while the UI thread
// builds the login window; Finish waits for them and makes the decision on
// the UI thread, before the window is shown. The outcome is the one
// CheckForUpdate has.
class CStartupCheck {
public:
    explicit CStartupCheck(std::vector<std::wstring> items);
    // Waits for the workers.
    ~CStartupCheck() = default;

    CStartupCheck(const CStartupCheck&) = delete;
    CStartupCheck& operator=(const CStartupCheck&) = delete;

    void Begin();
    // Once; later calls do nothing. What a worker could not finish (it threw
    // and was reported, or never started, as without Begin) is done here.
    void Finish(CSharedValues& values, CLoginBackgroundDlg& loginWindow);

    // What the slow half leaves for the decision.
    struct Gathered {
        Manifest manifest;
        StartFacts facts;
    };

private:
    const std::vector<std::wstring> m_items;
    const std::wstring m_modulePath;
    bool m_bShortcutDone = false; // written by its worker, read after the join
    std::optional<Gathered> m_gathered;
    bool m_bFinished = false;
    // Declared last: destroyed (joined) first, while what they write lives.
    CWorkerThread m_shortcutWorker;
    CWorkerThread m_manifestWorker;
};

// Installs the manifest's links (new buffers) and version.
void StoreManifest(CSharedValues& values, const Manifest& manifest);

// The receiving rules for a command line of two or more items: go to the
// login; a copy running from the data folder also installs itself over its
// target and quits.
void HandleRelaunch(CLoginBackgroundDlg& loginWindow, const std::vector<std::wstring>& items);
