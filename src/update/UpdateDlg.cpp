#include "update/UpdateDlg.h"

#include <windows.h>

#include <optional>
#include <utility>

#include "base/Addresses.h"
#include "base/ClientIdentity.h"
#include "base/Paths.h"
#include "base/Position.h"
#include "base/RandomQuery.h"
#include "base/Relaunch.h"
#include "base/ShellOpen.h"
#include "base/RelaunchCommandLine.h"
#include "base/SupportLog.h"
#include "controls/EventIds.h"
#include "controls/MovieCalls.h"
#include "controls/MovieRequest.h"
#include "controls/PlayerPrompt.h"
#include "controls/PrivatePlayer.h"
#include "controls/RelaunchNotice.h"
#include "framework/ErrorReport.h"
#include "framework/MessageBox.h"
#include "framework/Variant.h"
#include "resource.h"
#include "update/DownloadRelay.h"
#include "update/ManifestRules.h"
#include "update/UpdateCheck.h"

namespace {

constexpr COLORREF kLabelText = RGB(212, 190, 141);
constexpr COLORREF kLabelBack = RGB(17, 13, 10);

// Without a data folder there is nowhere to download to: an empty path,
// which no file can be created at, rather than one in the current folder.
std::wstring DownloadPathIn(const std::wstring& dataFolder)
{
    if (dataFolder.empty())
        return {};
    return dataFolder + theIdentity.GetPublisher() + theIdentity.GetGameCode() + L".exe";
}

void MoveControl(HWND control, RectId id)
{
    const LayoutRect r = thePosition.GetRect(id);
    if (control)
        ::MoveWindow(control, r.left, r.top, r.Width(), r.Height(), TRUE);
}

} // namespace

CUpdateDlg::CUpdateDlg(CWnd* parent, const Manifest& manifest)
    : CStripPageDialog(IDD_UPDATE, parent, manifest,
                       {IDC_UPDATE_OFFICIAL, IDC_UPDATE_RECHARGE, IDC_UPDATE_FORUM, IDC_UPDATE_SERVICE,
                        IDC_UPDATE_MINIMIZE, IDC_UPDATE_CLOSE},
                       RectId::UpdateBrowser),
      m_manifest(manifest),
      m_strExePath(DownloadPathIn(GetDataFolder())),
      m_strMoviePath(ProgressMoviePath())
{
    // A movie that cannot be written is not fatal: the download runs without it.
    ExtractProgressMovie();
    CheckFlashPlayer(ShellOpen);
}

CUpdateDlg::~CUpdateDlg()
{
    // The window goes while every member still exists: the browser's
    // controller is detached and the controls closed before they are freed.
    if (m_hWnd)
        DestroyWindow();
    StopDownload();
}

bool CUpdateDlg::CheckFlashPlayer(const std::function<void(const std::wstring&)>& openPage)
{
    // Created as the dialog's own player is: a private copy or a player
    // registered for the machine or the user both count.
    if (PlayerCanBeCreated())
        return true;
    OfferPlayerDownload(openPage);
    return false;
}

const CEventSinkMap* CUpdateDlg::GetEventSinkMap() const
{
    static const CEventSinkMap map = {
        SinkEntry(IDC_UPDATE_BROWSER, BrowserEvent::DocumentComplete, &CUpdateDlg::OnDocumentComplete),
        SinkEntry(IDC_UPDATE_BROWSER, BrowserEvent::NewWindow2, &CUpdateDlg::OnNewWindow2),
        SinkEntry(IDC_UPDATE_BROWSER, BrowserEvent::NewWindow3, &CUpdateDlg::OnNewWindow3),
    };
    return &map;
}

void CUpdateDlg::DoDataExchange()
{
    m_browser.SubclassDlgItem(IDC_UPDATE_BROWSER, this);
    m_flash.SubclassDlgItem(IDC_UPDATE_FLASH, this);
}

BOOL CUpdateDlg::OnInitDialog()
{
    CStripPageDialog::OnInitDialog();
    DoDataExchange();

    SetUpStrip();
    InitProgressView();
    SetUpPage(m_manifest.noticePage);

    m_pChannel = std::make_shared<CUITaskChannel>();
    if (!m_pChannel->Create())
        AfxReportError(L"The update dialog's worker channel could not be created.");
    BeginDownload();
    return TRUE;
}

void CUpdateDlg::InitProgressView()
{
    ::SetWindowTextW(GetDlgItem(IDC_FILE_SIZE_LABEL), theLanguage.GetText(TextId::FileSize).c_str());
    MoveControl(GetDlgItem(IDC_FILE_SIZE_LABEL), RectId::FileSizeLabel);
    MoveControl(GetDlgItem(IDC_FILE_SIZE), RectId::FileSizeValue);
    ::SetWindowTextW(GetDlgItem(IDC_LOAD_SPEED_LABEL), theLanguage.GetText(TextId::LoadSpeed).c_str());
    MoveControl(GetDlgItem(IDC_LOAD_SPEED_LABEL), RectId::LoadSpeedLabel);
    MoveControl(GetDlgItem(IDC_LOAD_SPEED), RectId::LoadSpeedValue);
    ::SetWindowTextW(GetDlgItem(IDC_DOWNLOADING), theLanguage.GetText(TextId::DownloadingUpdates).c_str());
    MoveControl(GetDlgItem(IDC_DOWNLOADING), RectId::DownloadingLabel);

    const LayoutRect movie = thePosition.GetRect(RectId::ProgressMovie);
    m_flash.MoveWindow(movie.left, movie.top, movie.Width(), movie.Height(), TRUE);
    // Without a player the rest of the dialog still comes up and the
    // download still runs; the failure goes the framework's default way.
    try {
        m_flash.LoadMovie(0, m_strMoviePath);
    } catch (...) {
        AfxReportCurrentException();
    }
}

DownloadJob CUpdateDlg::MakeDownloadJob() const
{
    return {m_manifest.executableUrl + MakeRandomQuery(L"?"), m_strExePath};
}

void CUpdateDlg::BeginDownload()
{
    m_bSettled = false;
    StartDownload(MakeDownloadJob());
}

void CUpdateDlg::StartDownload(const DownloadJob& job)
{
    if (!m_pChannel)
        return;
    // A new download gets report slots of its own: whatever the last one
    // still has queued does nothing.
    if (m_progressSlot)
        m_progressSlot->Cancel();
    if (m_endSlot)
        m_endSlot->Cancel();
    m_progressSlot = std::make_unique<CUIProgress<DownloadProgress>>(
        *m_pChannel, [this](const DownloadProgress& progress) { OnDownloadProgress(progress); });
    m_endSlot = std::make_unique<CUIProgress<DownloadEnd>>(
        *m_pChannel, [this](const DownloadEnd& end) { OnDownloadEnd(end); });
    m_bSettled = false;

    // The previous worker has reported its end, so it is finishing: wait
    // for it to let go of the file before a new one creates it again.
    m_worker.Join();
    auto relay = std::make_shared<CDownloadRelay>(m_pChannel, *m_progressSlot, *m_endSlot);
    if (!m_worker.Start([job, relay] { DownloadThreadProc(job, *relay); }))
        OnDownloadEnd({DownloadEndKind::NoConnection, 0, 0});
}

void CUpdateDlg::StopDownload() noexcept
{
    if (m_progressSlot)
        m_progressSlot->Cancel();
    if (m_endSlot)
        m_endSlot->Cancel();
    if (m_pChannel)
        m_pChannel->Shutdown();
    // The worker holds only shared state: it may run on after the dialog.
    m_worker.Detach();
}

void CUpdateDlg::OnDownloadProgress(const DownloadProgress& progress)
{
    const HWND speed = GetDlgItem(IDC_LOAD_SPEED);
    ::SetWindowTextW(speed, progress.strSpeed.c_str());
    const LayoutRect r = thePosition.GetRect(RectId::LoadSpeedValue);
    const RECT area = {r.left, r.top, r.right, r.bottom};
    ::RedrawWindow(m_hWnd, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    ::SetWindowTextW(GetDlgItem(IDC_FILE_SIZE), progress.strSize.c_str());

    // The hand-over never depends on the movie: a movie that cannot be
    // called is reported the framework's default way.
    try {
        InvokeMovie(m_flash, BuildMovieRequest(L"flashGotoAndPlay", std::to_wstring(progress.nPercent)));
    } catch (...) {
        AfxReportCurrentException();
    }
    if (progress.nPercent == 100)
        HandOver();
}

void CUpdateDlg::OnDownloadEnd(const DownloadEnd& end)
{
    if (m_bSettled)
        return;
    switch (end.kind) {
    case DownloadEndKind::Completed:
        HandOver();
        break;
    case DownloadEndKind::NetworkBusy:
        ShowFailure(TextId::NetworkBusy);
        break;
    default:
        ShowFailure(TextId::UpdateFailed);
        break;
    }
}

void CUpdateDlg::HandOver()
{
    if (m_bSettled)
        return;
    m_bSettled = true;
    // Downloaded code runs only when it is exactly the announced version;
    // anything else is deleted, never started.
    // An empty version counts as a mismatch here: an unchecked download
    // must never take over.
    const std::wstring& version = m_manifest.version;
    std::optional<HeldDigest> held = HoldAndDigest(m_strExePath);
    if (!held || version.empty() || !SameDigest(held->digest, version)) {
        SupportLog(held
                       ? L"download: digest " + held->digest + L" differs from " + version + L", file deleted"
                       : L"download: the file could not be read for its digest, deleted");
        held.reset();
        ::DeleteFileW(m_strExePath.c_str());
        ShowFailure(TextId::UpdateFailed);
        return;
    }
    SupportLog(L"download: digest matches " + held->digest);
    // Started while the checked file is still held, so that nobody can put
    // other bytes in its place between the check and the start.
    const bool started = StartDownloadedCopy(m_strExePath);
    held.reset();
    // A copy that could not start (an antivirus refusing the data folder,
    // say) leaves this dialog up, saying so, rather than no client at all.
    if (!started) {
        TellRelaunchFailed();
        return;
    }
    ::PostQuitMessage(0);
}

bool CUpdateDlg::StartDownloadedCopy(const std::wstring& path)
{
    return StartRelaunch(path, RelaunchVerb::StartTempPathFile, GetModulePath()) != 0;
}

void CUpdateDlg::ShowFailure(TextId message)
{
    m_bSettled = true;
    ::SetWindowTextW(GetDlgItem(IDC_DOWNLOADING), theLanguage.GetText(TextId::UpdateFailed).c_str());
    if (MessageBox(theLanguage.GetText(message), {}, MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY) {
        ::SetWindowTextW(GetDlgItem(IDC_DOWNLOADING),
                         theLanguage.GetText(TextId::DownloadingUpdates).c_str());
        // Begun from a task of its own, once the handler that asked has
        // returned: the new download replaces that handler's report slots.
        // Tasks run only while the channel is open, that is while the
        // dialog's window exists.
        if (m_pChannel)
            m_pChannel->Post([this] { BeginDownload(); });
    } else {
        ::PostQuitMessage(0);
    }
}

BOOL CUpdateDlg::PreTranslateMessage(MSG* msg)
{
    // Neither Enter nor Escape may end the dialog.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    return CStripPageDialog::PreTranslateMessage(msg);
}

HBRUSH CUpdateDlg::OnCtlColor(HDC dc, HWND control, UINT kind)
{
    if (kind == CTLCOLOR_DLG)
        return CColorKeyDialog::OnCtlColor(dc, control, kind);
    const auto brush = reinterpret_cast<HBRUSH>(CColorKeyDialog::WindowProc(
        WM_CTLCOLORMSGBOX + kind, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    if (kind != CTLCOLOR_STATIC)
        return brush;
    ::SetTextColor(dc, kLabelText);
    ::SetBkColor(dc, kLabelBack);
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

LRESULT CUpdateDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY: {
        // The strip lets go of its pictures first.
        const LRESULT result = CStripPageDialog::WindowProc(message, wParam, lParam);
        StopDownload();
        return result;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(OnCtlColor(
            reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message - WM_CTLCOLORMSGBOX));
    default:
        break;
    }
    return CStripPageDialog::WindowProc(message, wParam, lParam);
}
