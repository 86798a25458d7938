// The update dialog: lies on the login background in place of the login
// dialog when the running executable is out of date. It shows the notice
// page, the button strip and the progress of the download (size, speed, the
// progress movie), runs the download worker, and at the end hands over to
// the downloaded executable once its digest is the announced version.
//
// The worker reaches the dialog only through a worker-to-UI channel that
// the dialog owns with the worker (shared): its merged progress reports and
// its end are tasks for the UI thread. When the dialog's window goes, the
// channel is shut down and the worker is let go; it holds nothing of the
// dialog and ends on its own (or with the process).
//
// A download that fails, or whose file is not the announced version, says
// so in the status line; the player then retries or leaves. A retry first
// fetches the manifest again, so that a release published meanwhile is
// downloaded and checked against its own digest.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Language.h"
#include "base/Manifest.h"
#include "controls/ShockwaveFlash.h"
#include "framework/UIProgress.h"
#include "framework/UITaskChannel.h"
#include "framework/WorkerThread.h"
#include "frame/StripPageDialog.h"
#include "update/DownloadWorker.h"
#include "update/UpdateCheck.h"

class CUpdateDlg : public CStripPageDialog {
public:
    // Template 149 on `parent` (the login background window), with the
    // manifest's links and version; the manifest outlives the dialog. Writes
    // the progress movie out, then checks that a Flash player can be
    // created (see CheckFlashPlayer).
    CUpdateDlg(CWnd* parent, const Manifest& manifest);
    ~CUpdateDlg() override;

    // The player check of the construction: when no player can be created
    // (neither a private copy nor a registered one), asks (text 8, Yes/No);
    // Yes opens the player's download page with `openPage` and posts a quit
    // request. True when a player was created.
    static bool CheckFlashPlayer(const std::function<void(const std::wstring&)>& openPage);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // One merged report of the worker, on the UI thread: the labels, the
    // movie, and at 100 % the hand-over.
    void OnDownloadProgress(const DownloadProgress& progress);
    // The worker's end, after its last report: a completed download of
    // unknown length is handed over like a 100 % one; any other end is a
    // failure the player is told of.
    void OnDownloadEnd(const DownloadEnd& end);

    // Where the new executable is downloaded to and started from: the data
    // folder + publisher + game code + ".exe"; empty without a data folder.
    const std::wstring& DownloadPath() const { return m_strExePath; }

    CShockwaveFlash m_flash;

protected:
    const CEventSinkMap* GetEventSinkMap() const override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);

    // Starts a worker for `job`; the seam tests replace to hold the
    // download back.
    virtual void StartDownload(const DownloadJob& job);
    // Starts the checked download with the relaunch line; called while the
    // file is held open. The seam tests replace to look at the file then.
    // False when it could not start.
    virtual bool StartDownloadedCopy(const std::wstring& path);
    DownloadJob MakeDownloadJob() const;
    // The line above the progress movie: "downloading" or the failure.
    void ShowStatus(TextId text);

private:
    void DoDataExchange();
    // A new download of the manifest's executable, its outcome open.
    void BeginDownload();
    void InitProgressView();
    // The digest check and the start of the new executable; at most once
    // per download.
    void HandOver();
    // The status line says the update failed; the player retries (a new
    // download) or leaves (quit). `message` is the box's text.
    void ShowFailure(TextId message);
    void StopDownload() noexcept;

    const Manifest& m_manifest;
    std::wstring m_strExePath;
    // Where the dialog writes the progress movie, played from there.
    std::wstring m_strMoviePath;
    // Shared with the worker: it must live as long as either side.
    std::shared_ptr<CUITaskChannel> m_pChannel;
    std::unique_ptr<CUIProgress<DownloadProgress>> m_progressSlot;
    std::unique_ptr<CUIProgress<DownloadEnd>> m_endSlot;
    CWorkerThread m_worker;
    // Set once this download's outcome (hand-over or failure) is decided.
    bool m_bSettled = false;
    // What is downloaded and the digest it must have: the manifest's, until
    // a retry fetched a fresh one.
    struct Release {
        std::wstring url;
        std::wstring version;
        std::wstring sha256; // signed releases: the SHA-256 and size it must have too
        std::wstring size;
    };
    std::optional<Release> m_fetchedRelease;
    const std::wstring& ReleaseUrl() const;
    Release CurrentRelease() const;
    // Why a downloaded file is not the release (empty when it is): its MD5
    // and, in a build with keys, its size and SHA-256.
    static std::wstring DescribeDownloadMismatch(const HeldDigest& held, const Release& release);
    // The next download fetches the manifest first (a retry).
    bool m_bFetchManifest = false;
    // Written by the running download's worker before its first report:
    // the release of a manifest it fetched.
    std::shared_ptr<std::optional<Release>> m_pFetched;
    // Takes over the release the last worker fetched, if any.
    void AdoptFetchedRelease();
};
