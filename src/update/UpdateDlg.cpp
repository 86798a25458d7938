#include "update/UpdateDlg.h"

#include <windows.h>

#include <cstdint>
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
#include "framework/ControlFit.h"
#include "framework/ErrorReport.h"
#include "framework/MessageBox.h"
#include "framework/Variant.h"
#include "resource.h"
#include "update/DownloadProgress.h"
#include "update/DownloadRelay.h"
#include "update/ManifestFile.h"
#include "update/ManifestRules.h"
#include "update/ManifestSignature.h"
#include "update/PublisherSignature.h"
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

// The columns the progress labels may take: those of the progress movie.
// The dialog gets its full size from its background only after it was made,
// so its client area cannot say.
LayoutRect StatusArea()
{
    return thePosition.GetRect(RectId::ProgressMovie);
}

// A label and the value after it, placed for the fonts this machine has: the
// label as wide as its text, the value as wide as the widest text it is
// expected to show (measured with that text, then given its own back).
void FitLabelAndValue(HWND dialog, HWND label, HWND value, const std::wstring& widestValue)
{
    const LayoutRect area = StatusArea();
    if (!label || !value)
        return;
    const int length = ::GetWindowTextLengthW(value);
    std::wstring shown(static_cast<size_t>(length) + 1, L'\0');
    shown.resize(static_cast<size_t>(::GetWindowTextW(value, shown.data(), length + 1)));
    ::SetWindowTextW(value, widestValue.c_str());
    FitControlRowWithin(dialog, area.left, area.right,
                        {{label, ControlContent::Label}, {value, ControlContent::Label}});
    ::SetWindowTextW(value, shown.c_str());
}

// Where a control is, in its dialog's client coordinates.
RECT AreaInDialog(HWND dialog, HWND control)
{
    RECT area = {};
    ::GetWindowRect(control, &area);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

// Repaints the dialog's background under a value before it is drawn again:
// the value's background is transparent, so its old text would stay under
// the new one.
void SetValueText(HWND dialog, HWND value, const std::wstring& text)
{
    if (!value)
        return;
    const RECT area = AreaInDialog(dialog, value);
    ::SetWindowTextW(value, text.c_str());
    ::RedrawWindow(dialog, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The size a download must have: the signed one, in a build with keys (a
// size that does not read lets no byte through); none without keys.
std::optional<std::uint64_t> SignedSizeOf(const std::wstring& exesize)
{
    if (BuiltInPublisherKeys().empty())
        return std::nullopt;
    return ParseExecutableSize(exesize).value_or(0);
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
    ShowStatus(TextId::DownloadingUpdates);
    // Room for a download of up to 100 MB at up to 100 MB/s.
    constexpr std::uint64_t kWidestBytes = 100ull * 1024 * 1024;
    FitLabelAndValue(m_hWnd, GetDlgItem(IDC_FILE_SIZE_LABEL), GetDlgItem(IDC_FILE_SIZE),
                     FormatSizeText(kWidestBytes, kWidestBytes));
    FitLabelAndValue(m_hWnd, GetDlgItem(IDC_LOAD_SPEED_LABEL), GetDlgItem(IDC_LOAD_SPEED),
                     FormatSpeedText(kWidestBytes, 1000));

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

void CUpdateDlg::ShowStatus(TextId text)
{
    // Back on its own rectangle first: a short text stays where it belongs,
    // a long one (the failure) widens or moves left as far as it needs.
    const HWND status = GetDlgItem(IDC_DOWNLOADING);
    if (!status)
        return;
    const RECT before = AreaInDialog(m_hWnd, status);
    MoveControl(status, RectId::DownloadingLabel);
    ::SetWindowTextW(status, theLanguage.GetText(text).c_str());
    const LayoutRect area = StatusArea();
    if (MeasureControlText(status).cx <= area.Width()) {
        FitControlRowWithin(m_hWnd, area.left, area.right, {{status, ControlContent::Label}});
    } else {
        // Longer than the movie is wide: broken into lines over its width,
        // growing upwards, since the movie is right below.
        const LayoutRect home = thePosition.GetRect(RectId::DownloadingLabel);
        const int height = MeasureWrappedControlText(status, area.Width()).cy;
        ::MoveWindow(status, area.left, home.bottom - height, area.Width(), height, TRUE);
    }
    ::RedrawWindow(m_hWnd, &before, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

DownloadJob CUpdateDlg::MakeDownloadJob() const
{
    return {ReleaseUrl() + MakeRandomQuery(L"?"), m_strExePath, SignedSizeOf(CurrentRelease().size)};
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
    m_pFetched = std::make_shared<std::optional<Release>>();
    // A retry asks the server again which release is current; without an
    // answer the release stays as it was.
    const std::wstring manifestPath = std::exchange(m_bFetchManifest, false) && !m_strExePath.empty()
                                          ? GetDataFolder() + L"version.txt"
                                          : L"";
    if (!m_worker.Start([job, relay, manifestPath, fetched = m_pFetched] {
            DownloadJob run = job;
            if (!manifestPath.empty()) {
                if (FetchManifest(ManifestRequestAddress(), manifestPath) == FetchResult::Replaced) {
                    if (const auto manifest = ReadCheckedManifest(manifestPath).manifest) {
                        *fetched = Release{manifest->executableUrl, manifest->version,
                                           manifest->executableSha256, manifest->executableSize};
                        run.strUrl = manifest->executableUrl + MakeRandomQuery(L"?");
                        run.exesize = SignedSizeOf(manifest->executableSize);
                    }
                }
            }
            DownloadThreadProc(run, *relay);
        }))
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
    SetValueText(m_hWnd, GetDlgItem(IDC_LOAD_SPEED), progress.strSpeed);
    SetValueText(m_hWnd, GetDlgItem(IDC_FILE_SIZE), progress.strSize);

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

void CUpdateDlg::AdoptFetchedRelease()
{
    // Read after the worker's report, which it posted after writing this.
    if (m_pFetched && *m_pFetched)
        m_fetchedRelease = **m_pFetched;
}

const std::wstring& CUpdateDlg::ReleaseUrl() const
{
    return m_fetchedRelease ? m_fetchedRelease->url : m_manifest.executableUrl;
}

CUpdateDlg::Release CUpdateDlg::CurrentRelease() const
{
    if (m_fetchedRelease)
        return *m_fetchedRelease;
    return {m_manifest.executableUrl, m_manifest.version, m_manifest.executableSha256,
            m_manifest.executableSize};
}

void CUpdateDlg::OnDownloadEnd(const DownloadEnd& end)
{
    if (m_bSettled)
        return;
    AdoptFetchedRelease();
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

std::wstring CUpdateDlg::DescribeDownloadMismatch(const HeldDigest& held, const Release& release)
{
    if (release.version.empty() || !SameDigest(held.digest, release.version))
        return L"digest " + held.digest + L" differs from " + release.version;
    // A build with keys takes only what the signed manifest describes whole.
    if (BuiltInPublisherKeys().empty())
        return {};
    const auto size = ParseExecutableSize(release.size);
    if (!size || *size != held.size)
        return L"size " + std::to_wstring(held.size) + L" differs from " + release.size;
    if (!IsSha256Text(release.sha256) || !SameDigest(held.sha256, release.sha256))
        return L"SHA-256 " + held.sha256 + L" differs from " + release.sha256;
    return {};
}

void CUpdateDlg::HandOver()
{
    if (m_bSettled)
        return;
    m_bSettled = true;
    AdoptFetchedRelease();
    // Downloaded code runs only when it is exactly the announced version;
    // anything else is deleted, never started.
    // An empty version counts as a mismatch here: an unchecked download
    // must never take over.
    const Release release = CurrentRelease();
    std::optional<HeldDigest> held = HoldAndDigest(m_strExePath);
    const std::wstring mismatch = held ? DescribeDownloadMismatch(*held, release) : L"";
    if (!held || !mismatch.empty()) {
        SupportLog(held ? L"download: " + mismatch + L", file deleted"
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
    ShowStatus(TextId::UpdateFailed);
    if (MessageBox(theLanguage.GetText(message), {}, MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY) {
        ShowStatus(TextId::DownloadingUpdates);
        // Begun from a task of its own, once the handler that asked has
        // returned: the new download replaces that handler's report slots.
        // Tasks run only while the channel is open, that is while the
        // dialog's window exists.
        if (m_pChannel)
            m_pChannel->Post([this] {
                m_bFetchManifest = true;
                BeginDownload();
            });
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
