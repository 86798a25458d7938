// The update dialog on a parent window of the test's own, with the
// stand-in player and browser: the player check, the progress view and the
// notice page, the keys and colours, what each report does to the labels
// and the movie, and the end of a download: the hand-over to a verified
// executable (the recorder program, so the started copy reports its command
// line), a file of another digest deleted and never started, and failures
// the player is told of and may retry. Real downloads come from a loopback
// server through the real worker and channel.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CaptionFit.h"
#include "LoopbackHttpServer.h"
#include "MessageBoxWatcher.h"
#include "MessagePump.h"
#include "TestFolders.h"
#include "base/Addresses.h"
#include "base/Handle.h"
#include "base/Language.h"
#include "base/Paths.h"
#include "base/Position.h"
#include "controls/PrivatePlayer.h"
#include "framework/ErrorReport.h"
#include "integration/StandinClasses.h"
#include "resource.h"
#include "update/DownloadProgress.h"
#include "update/MD5Checksum.h"
#include "update/PublisherSignature.h"
#include "update/Sha256.h"
#include "update/UpdateDlg.h"

using namespace testing_support;

namespace {

constexpr wchar_t kBoxTitle[] = L"integration_tests";

bool TakeQuitRequest(int* code = nullptr)
{
    MSG msg;
    if (!::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    if (code)
        *code = static_cast<int>(msg.wParam);
    return true;
}

std::wstring Text(HWND control)
{
    const int length = ::GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

// The control's rectangle in its parent's client coordinates.
RECT ChildRect(HWND control)
{
    RECT rect = {};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool IsAt(HWND control, RectId id)
{
    const LayoutRect r = thePosition.GetRect(id);
    const RECT actual = ChildRect(control);
    return actual.left == r.left && actual.top == r.top && actual.right == r.right &&
           actual.bottom == r.bottom;
}

std::string ReadText(const std::wstring& path)
{
    const auto bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// The items a started program's recorded command line splits into.
std::vector<std::wstring> RecordedItems(const std::wstring& logPath)
{
    const std::string log = ReadText(logPath);
    const std::string key = "cmdline=";
    const std::size_t start = log.find(key);
    if (start == std::string::npos)
        return {};
    const std::string line = log.substr(start + key.size(), log.find('\n', start) - start - key.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, wide.data(), n);
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::wstring> items(argv, argv + count);
    ::LocalFree(argv);
    return items;
}

std::wstring Sha256Of(const std::string& bytes)
{
    CSha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return CSha256::Format(*sha.Finish());
}

std::string Recorder()
{
    return ReadText(ModuleFolder() + L"\\record_command_line.exe");
}

std::wstring DigestOf(const std::string& bytes)
{
    CMD5Checksum md5;
    md5.MD5Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    unsigned char digest[CMD5Checksum::kDigestSize];
    md5.MD5Final(digest);
    return CMD5Checksum::FormatDigest(digest);
}

// The dialog with its download held back unless a test lets it run, and
// its protected handlers in reach.
class TestUpdateDlg : public CUpdateDlg {
public:
    using CUpdateDlg::CUpdateDlg;
    using CUpdateDlg::m_bPagePending;
    using CUpdateDlg::m_browser;
    using CUpdateDlg::MakeDownloadJob;
    using CUpdateDlg::OnDocumentComplete;
    using CUpdateDlg::ShowStatus;
    ~TestUpdateDlg() override
    {
        if (m_hWnd)
            DestroyWindow();
    }

    bool runDownloads = false;
    std::vector<DownloadJob> jobs;
    // Called when the checked download is about to be started, with its
    // path; the start follows.
    std::function<void(const std::wstring&)> beforeStart;

protected:
    void StartDownload(const DownloadJob& job) override
    {
        jobs.push_back(job);
        if (runDownloads)
            CUpdateDlg::StartDownload(job);
    }
    bool StartDownloadedCopy(const std::wstring& path) override
    {
        if (beforeStart)
            beforeStart(path);
        return CUpdateDlg::StartDownloadedCopy(path);
    }
};

class UpdateDialogTest : public StandinTest {
protected:
    void SetUp() override
    {
        StandinTest::SetUp();
        RECT rect = {0, 0, 800, 600};
        ASSERT_TRUE(m_parent.CreateEx(0, L"STATIC", L"", WS_POPUP, rect, nullptr));
        m_manifest.noticePage = L"http://127.0.0.1:9/notice.html";
        m_manifest.executableUrl = L"http://127.0.0.1:9/files/new.exe";
        TakeQuitRequest();
    }
    void TearDown() override
    {
        m_dialog.reset();
        m_parent.DestroyWindow();
        const std::wstring exe = GetDataFolder() + L"Kestrunequellstone.exe";
        ::DeleteFileW(exe.c_str());
        ::DeleteFileW((exe + L".log").c_str());
        TakeQuitRequest();
        StandinTest::TearDown();
    }

    TestUpdateDlg& Open(bool runDownloads = false)
    {
        m_dialog = std::make_unique<TestUpdateDlg>(&m_parent, m_manifest);
        m_dialog->runDownloads = runDownloads;
        EXPECT_TRUE(m_dialog->Create());
        return *m_dialog;
    }

    // The manifest names these bytes as the release: their MD5, SHA-256
    // and size.
    void Announce(const std::string& bytes)
    {
        m_manifest.version = DigestOf(bytes);
        m_manifest.executableSha256 = Sha256Of(bytes);
        m_manifest.executableSize = std::to_wstring(bytes.size());
    }

    IUnknown* Flash() { return m_dialog->m_flash.GetControlUnknown(); }
    HWND Item(int id) { return m_dialog->GetDlgItem(id); }

    void Publish(const char* name)
    {
        Json publish = StandinClasses::Cmd("publish");
        publish.Set("name", name);
        Standins().Command(Flash(), publish);
    }

    std::vector<std::string> MovieCalls()
    {
        std::vector<std::string> requests;
        for (const Json& entry : Calls(Flash(), "CallFunction")) {
            const Json* args = entry.Find("args");
            if (args && !args->Items().empty())
                requests.push_back(args->Items()[0].AsString());
        }
        return requests;
    }

    CWnd m_parent;
    Manifest m_manifest;
    std::unique_ptr<TestUpdateDlg> m_dialog;
};

std::string GotoRequest(const std::string& percent)
{
    return "<invoke name=\"flashGotoAndPlay\" returntype=\"xml\"><arguments><string>" + percent +
           "</string></arguments></invoke>";
}

// The check creates a player: COM is started as the client starts it.
class UpdateDialogPlayerCheck : public ::testing::Test {
protected:
    void SetUp() override { ::OleInitialize(nullptr); }
    void TearDown() override { ::OleUninitialize(); }
};

TEST_F(UpdateDialogPlayerCheck, AMissingPlayerAsksAndYesOpensTheDownloadPageAndQuits)
{
    if (PlayerCanBeCreated())
        GTEST_SKIP() << "the prefix has a player registered";
    TakeQuitRequest();
    const struct {
        int answer;
        bool opens;
    } cases[] = {{IDYES, true}, {IDNO, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer == IDYES ? "Yes" : "No");
        std::vector<std::wstring> opened;
        MessageBoxWatcher watcher(kBoxTitle, c.answer);
        EXPECT_FALSE(CUpdateDlg::CheckFlashPlayer([&](const std::wstring& page) { opened.push_back(page); }));
        ASSERT_TRUE(watcher.Wait()) << "no box; another one titled " << Narrow(watcher.OtherTitle());
        EXPECT_EQ(watcher.Text(), theLanguage.GetText(TextId::PlayerTooOld));
        EXPECT_EQ(watcher.Buttons(), (std::vector<int>{IDYES, IDNO}));
        int code = -1;
        EXPECT_EQ(TakeQuitRequest(&code), c.opens);
        EXPECT_EQ(opened,
                  c.opens ? std::vector<std::wstring>{GetPlayerDownloadPage()} : std::vector<std::wstring>{});
        if (c.opens) {
            EXPECT_EQ(code, 0);
        }
    }
}

// The player's class is there without the ProgID key under HKLM that was
// once looked for: a player that can be created counts.
TEST_F(UpdateDialogPlayerCheck, APlayerThatCanBeCreatedIsNotAskedAbout)
{
    StandinClasses classes;
    ASSERT_TRUE(classes.Ready());
    bool opened = false;
    EXPECT_TRUE(CUpdateDlg::CheckFlashPlayer([&](const std::wstring&) { opened = true; }));
    EXPECT_FALSE(opened);
    EXPECT_FALSE(TakeQuitRequest());
}

TEST_F(UpdateDialogTest, ComesUpWithTheProgressViewTheMovieAndTheDownloadJob)
{
    m_manifest.executableSize = L"2897040";
    TestUpdateDlg& dlg = Open();

    const struct {
        int id;
        RectId rect;
        std::wstring text;
    } labels[] = {
        {IDC_FILE_SIZE_LABEL, RectId::FileSizeLabel, theLanguage.GetText(TextId::FileSize)},
        {IDC_FILE_SIZE, RectId::FileSizeValue, L"..."},
        {IDC_LOAD_SPEED_LABEL, RectId::LoadSpeedLabel, theLanguage.GetText(TextId::LoadSpeed)},
        {IDC_LOAD_SPEED, RectId::LoadSpeedValue, L"..."},
        {IDC_DOWNLOADING, RectId::DownloadingLabel, theLanguage.GetText(TextId::DownloadingUpdates)},
    };
    for (const auto& label : labels) {
        SCOPED_TRACE(label.id);
        EXPECT_EQ(Text(Item(label.id)), label.text);
        const LayoutRect r = thePosition.GetRect(label.rect);
        const RECT actual = ChildRect(Item(label.id));
        if (label.id == IDC_FILE_SIZE || label.id == IDC_LOAD_SPEED) {
            // A value starts on its rectangle and is widened for its longest text.
            EXPECT_TRUE(actual.left == r.left && actual.top == r.top && actual.bottom == r.bottom &&
                        actual.right >= r.right);
        } else {
            // A label whose text fits keeps its rectangle.
            EXPECT_TRUE(IsAt(Item(label.id), label.rect));
        }
    }
    EXPECT_TRUE(IsAt(dlg.m_flash.m_hWnd, RectId::ProgressMovie));
    // The strip's close button is on its rectangle too.
    EXPECT_TRUE(IsAt(Item(IDC_UPDATE_CLOSE), RectId::CloseButton));

    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::vector<Json> loads = Calls(Flash(), "LoadMovie");
    ASSERT_EQ(loads.size(), 1u);
    const std::vector<Json>& args = loads[0].Find("args")->Items();
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].AsNumber(), 0);
    EXPECT_EQ(args[1].AsString(), Narrow(std::wstring(temp) + L"ProgressBar.swf"));

    // One download, of the manifest's address with a fresh query, into the
    // data folder under the publisher's and the game's words.
    ASSERT_EQ(dlg.jobs.size(), 1u);
    EXPECT_EQ(dlg.jobs[0].strUrl.rfind(L"http://127.0.0.1:9/files/new.exe?rand=", 0), 0u)
        << Narrow(dlg.jobs[0].strUrl);
    EXPECT_EQ(dlg.jobs[0].strPath, GetDataFolder() + L"Kestrunequellstone.exe");
    EXPECT_EQ(dlg.DownloadPath(), dlg.jobs[0].strPath);
    // Bounded by the signed size; without keys there is none to give.
    EXPECT_EQ(dlg.jobs[0].exesize,
              BuiltInPublisherKeys().empty() ? std::nullopt : std::optional<std::uint64_t>(2897040));
}

TEST_F(UpdateDialogTest, EachLabelShowsItsWholeTextBeforeItsValue)
{
    using namespace caption_fit;
    TestUpdateDlg& dlg = Open();
    const struct {
        int label, value;
    } pairs[] = {{IDC_FILE_SIZE_LABEL, IDC_FILE_SIZE}, {IDC_LOAD_SPEED_LABEL, IDC_LOAD_SPEED}};
    // The dialog is laid out for its background's size, which it gets only
    // after it was made: the progress lines keep to the movie's columns and
    // stay clear of the page above.
    const LayoutRect movie = thePosition.GetRect(RectId::ProgressMovie);
    const LayoutRect page = thePosition.GetRect(RectId::UpdateBrowser);
    const auto withinTheProgressArea = [&](int id) {
        const RECT r = ChildRect(Item(id));
        return r.left >= movie.left && r.right <= movie.right && r.top >= page.bottom;
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.label);
        EXPECT_TRUE(ShowsItsCaption(Item(pair.label), Kind::Label));
        EXPECT_TRUE(Apart(Item(pair.label), Item(pair.value)));
        EXPECT_TRUE(withinTheProgressArea(pair.value));
    }
    // The values of a large download, and the long failure line, are shown whole.
    constexpr std::uint64_t kLarge = 99ull * 1024 * 1024;
    dlg.OnDownloadProgress({FormatSpeedText(kLarge, 1000), FormatSizeText(kLarge - 1, kLarge), 99});
    for (const int value : {IDC_FILE_SIZE, IDC_LOAD_SPEED}) {
        SCOPED_TRACE(value);
        EXPECT_TRUE(ShowsItsCaption(Item(value), Kind::Label)) << Narrow(Text(Item(value)));
    }
    const RECT before = ChildRect(Item(IDC_DOWNLOADING));
    dlg.ShowStatus(TextId::UpdateFailed);
    EXPECT_TRUE(ShowsItsWrappedCaption(Item(IDC_DOWNLOADING)));
    EXPECT_TRUE(withinTheProgressArea(IDC_DOWNLOADING));
    dlg.ShowStatus(TextId::DownloadingUpdates);
    const RECT after = ChildRect(Item(IDC_DOWNLOADING));
    EXPECT_TRUE(::EqualRect(&before, &after)) << "a short status goes back to its rectangle";
}

TEST_F(UpdateDialogTest, TheNoticePageShowsOnceAtItsRectangleAfterARealCompletion)
{
    TestUpdateDlg& dlg = Open();
    const HWND browser = dlg.m_browser.m_hWnd;
    RECT rect = ChildRect(browser);
    EXPECT_EQ(rect.right - rect.left, 0);

    // "about:blank" never shows it, in any number of completions.
    VARIANT blank;
    blank.vt = VT_BSTR;
    blank.bstrVal = ::SysAllocString(L"about:blank");
    dlg.OnDocumentComplete(nullptr, &blank);
    ::VariantClear(&blank);
    rect = ChildRect(browser);
    EXPECT_EQ(rect.right - rect.left, 0);

    // Undriven, the stand-in completes the notice page by itself.
    ASSERT_TRUE(PumpUntil([&] { return !dlg.m_bPagePending; }));
    EXPECT_TRUE(IsAt(browser, RectId::UpdateBrowser));

    // A later completion (any address, other capitals of about:blank too)
    // leaves it where it is.
    ::MoveWindow(browser, 1, 2, 30, 40, TRUE);
    VARIANT other;
    other.vt = VT_BSTR;
    other.bstrVal = ::SysAllocString(L"About:Blank");
    dlg.OnDocumentComplete(nullptr, &other);
    ::VariantClear(&other);
    rect = ChildRect(browser);
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.right, 31);
}

// The notice page is a page like the login's: its pop-ups never open a
// window; a web address goes to the player's browser.
TEST_F(UpdateDialogTest, ThePagesPopUpsAreCancelled)
{
    TestUpdateDlg& dlg = Open();
    std::vector<std::wstring> opened;
    dlg.m_openLink = [&](const std::wstring& link) { opened.push_back(link); };
    IUnknown* browser = dlg.m_browser.GetControlUnknown();
    for (const int version : {3, 2}) {
        Json command = StandinClasses::Cmd("newwindow");
        command.Set("version", version);
        command.Set("url", std::string("https://news.example.test/"));
        EXPECT_TRUE(Standins().Result(browser, command).GetBool("cancelled")) << version;
    }
    EXPECT_EQ(opened, std::vector<std::wstring>{L"https://news.example.test/"});
}

TEST_F(UpdateDialogTest, OtherCapitalsOfAboutBlankShowThePage)
{
    m_manifest.noticePage = L"";
    TestUpdateDlg& dlg = Open();
    VARIANT url;
    url.vt = VT_BSTR;
    url.bstrVal = ::SysAllocString(L"ABOUT:blank");
    dlg.OnDocumentComplete(nullptr, &url);
    ::VariantClear(&url);
    EXPECT_FALSE(dlg.m_bPagePending);
    EXPECT_TRUE(IsAt(dlg.m_browser.m_hWnd, RectId::UpdateBrowser));
}

TEST_F(UpdateDialogTest, EnterAndEscapeAreSwallowedAndLabelsDrawInTheirColours)
{
    TestUpdateDlg& dlg = Open();
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        MSG msg = {Item(IDC_LOAD_SPEED), WM_KEYDOWN, key, 0};
        EXPECT_TRUE(dlg.PreTranslateMessage(&msg)) << key;
    }
    // Delivered the way a modal loop would, they end nothing.
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        MSG msg = {dlg.m_hWnd, WM_KEYDOWN, key, 0};
        if (!CWnd::PreTranslateChain(&msg))
            ::DispatchMessageW(&msg);
    }
    PumpPending();
    EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
    EXPECT_FALSE(TakeQuitRequest());

    const HDC dc = ::CreateCompatibleDC(nullptr);
    const auto brush = reinterpret_cast<HBRUSH>(dlg.SendMessageW(
        WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Item(IDC_FILE_SIZE))));
    EXPECT_EQ(brush, static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(::GetTextColor(dc), RGB(212, 190, 141));
    EXPECT_EQ(::GetBkColor(dc), RGB(17, 13, 10));
    // The dialog's own background stays the colour key.
    const auto background = reinterpret_cast<HBRUSH>(
        dlg.SendMessageW(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dlg.m_hWnd)));
    LOGBRUSH info = {};
    ASSERT_TRUE(::GetObjectW(background, sizeof(info), &info));
    EXPECT_EQ(info.lbColor, CColorKeyDialog::kColorKey);
    ::DeleteDC(dc);
}

TEST_F(UpdateDialogTest, EachReportSetsTheLabelsAndMovesTheMovie)
{
    TestUpdateDlg& dlg = Open();
    Publish("flashGotoAndPlay");
    const struct {
        DownloadProgress report;
        std::string argument;
    } cases[] = {
        {{L"1600.0 KB/S", L"  16.0 KB / 2829.1 KB", 0}, "0"}, // 0 % still moves the movie
        {{L"1700.5 KB/S", L" 202.0 KB / 2829.1 KB", 7}, "7"},
        {{L"  12.0 KB/S", L"", 0}, "0"}, // length unknown: the size label empties
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        NextSeq(Flash());
        dlg.OnDownloadProgress(c.report);
        EXPECT_EQ(Text(Item(IDC_LOAD_SPEED)), c.report.strSpeed);
        EXPECT_EQ(Text(Item(IDC_FILE_SIZE)), c.report.strSize);
        EXPECT_EQ(MovieCalls(), std::vector<std::string>{GotoRequest(c.argument)});
    }
    EXPECT_FALSE(TakeQuitRequest());
}

TEST_F(UpdateDialogTest, AVerifiedDownloadIsStartedWithTheRelaunchLineEvenWhenTheMovieFails)
{
    TestUpdateDlg& dlg = Open();
    // The movie publishes nothing: the call fails.
    const std::string recorder = Recorder();
    ASSERT_FALSE(recorder.empty());
    WriteAll(dlg.DownloadPath(), recorder);
    Announce(recorder);
    for (wchar_t& c : m_manifest.version)
        c = static_cast<wchar_t>(::towupper(c)); // compared ignoring case
    const unsigned long reportsBefore = AfxGetErrorReportLog().reported;

    dlg.OnDownloadProgress({L"99.0 KB/S", L"  99.0 KB / 99.0 KB", 100});

    EXPECT_EQ(MovieCalls(), std::vector<std::string>{GotoRequest("100")});
    EXPECT_GT(AfxGetErrorReportLog().reported, reportsBefore) << "the failed call goes the default way";
    int code = -1;
    EXPECT_TRUE(TakeQuitRequest(&code));
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(WaitForFile(dlg.DownloadPath() + L".log"));
    EXPECT_EQ(RecordedItems(dlg.DownloadPath() + L".log"),
              (std::vector<std::wstring>{L"Norvale1.0", L"StartTempPathFile", GetModulePath()}));

    // The end that follows the 100 % report starts nothing more.
    ::DeleteFileW((dlg.DownloadPath() + L".log").c_str());
    dlg.OnDownloadEnd({DownloadEndKind::Completed, recorder.size(), recorder.size()});
    PumpPending();
    ::Sleep(300);
    EXPECT_FALSE(Exists(dlg.DownloadPath() + L".log"));
    EXPECT_FALSE(TakeQuitRequest());
}

TEST_F(UpdateDialogTest, ACheckedDownloadThatCannotStartSaysSoAndTheDialogStays)
{
    TestUpdateDlg& dlg = Open();
    // The announced version, but no program the system can start.
    const std::string bytes = "not a program the system can start";
    WriteAll(dlg.DownloadPath(), bytes);
    Announce(bytes);

    MessageBoxWatcher watcher(L"integration_tests", IDOK);
    dlg.OnDownloadEnd({DownloadEndKind::Completed, bytes.size(), bytes.size()});
    ASSERT_TRUE(watcher.Wait()) << Narrow(watcher.OtherTitle());
    EXPECT_EQ(watcher.Text(), L"The game client could not start a new copy of itself. Please start it again "
                              L"from its shortcut.");
    EXPECT_FALSE(TakeQuitRequest());
    EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
}

TEST_F(UpdateDialogTest, TheCheckedDownloadCannotBeSwappedBeforeItIsStarted)
{
    // Another program that can write the data folder tries, at the last
    // moment before the start, to put its own bytes where the checked
    // file is.
    TestUpdateDlg& dlg = Open();
    Publish("flashGotoAndPlay");
    const std::string recorder = Recorder();
    WriteAll(dlg.DownloadPath(), recorder);
    Announce(recorder);
    const std::wstring planted = dlg.DownloadPath() + L".planted";
    WriteAll(planted, "MZ another program");
    std::vector<std::string> swapped;
    dlg.beforeStart = [&](const std::wstring& path) {
        if (::MoveFileExW(planted.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
            swapped.push_back("moved over");
        if (::CopyFileW(planted.c_str(), path.c_str(), FALSE))
            swapped.push_back("copied over");
        if (::DeleteFileW(path.c_str()))
            swapped.push_back("deleted");
        if (::MoveFileExW(path.c_str(), (path + L".aside").c_str(), 0))
            swapped.push_back("renamed away");
    };

    dlg.OnDownloadProgress({L"99.0 KB/S", L"  99.0 KB / 99.0 KB", 100});

    EXPECT_TRUE(swapped.empty()) << swapped.front();
    EXPECT_TRUE(TakeQuitRequest());
    // The checked program is what started.
    ASSERT_TRUE(WaitForFile(dlg.DownloadPath() + L".log"));
    EXPECT_EQ(RecordedItems(dlg.DownloadPath() + L".log"),
              (std::vector<std::wstring>{L"Norvale1.0", L"StartTempPathFile", GetModulePath()}));
    EXPECT_EQ(ReadText(dlg.DownloadPath()), recorder);
    ::DeleteFileW(planted.c_str());
    ::DeleteFileW((dlg.DownloadPath() + L".aside").c_str());
}

// A file that is not the release in any one of its MD5, SHA-256 or size
// (this build has keys, so the signed manifest names all three) is deleted
// and never started.
class DownloadMismatchTest : public UpdateDialogTest, public testing::WithParamInterface<const char*> {};

TEST_P(DownloadMismatchTest, AFileThatIsNotTheReleaseIsDeletedAndNeverStarted)
{
    TestUpdateDlg& dlg = Open();
    Publish("flashGotoAndPlay");
    const std::string recorder = Recorder();
    WriteAll(dlg.DownloadPath(), recorder);
    Announce(recorder);
    const std::string differs = GetParam();
    if (differs == "MD5")
        m_manifest.version = DigestOf("another build");
    else if (differs == "SHA-256")
        m_manifest.executableSha256 = Sha256Of("another build");
    else
        m_manifest.executableSize = std::to_wstring(recorder.size() + 1);

    MessageBoxWatcher watcher(kBoxTitle, IDCANCEL);
    dlg.OnDownloadProgress({L"99.0 KB/S", L"  99.0 KB / 99.0 KB", 100});
    ASSERT_TRUE(watcher.Wait()) << "no box; another one titled " << Narrow(watcher.OtherTitle());
    EXPECT_EQ(watcher.Text(), theLanguage.GetText(TextId::UpdateFailed));
    EXPECT_EQ(watcher.Buttons(), (std::vector<int>{IDRETRY, IDCANCEL}));
    EXPECT_EQ(Text(Item(IDC_DOWNLOADING)), theLanguage.GetText(TextId::UpdateFailed));
    EXPECT_FALSE(Exists(dlg.DownloadPath()));
    // Cancel leaves: a quit request, and nothing was started.
    EXPECT_TRUE(TakeQuitRequest());
    ::Sleep(300);
    EXPECT_FALSE(Exists(dlg.DownloadPath() + L".log"));
    EXPECT_EQ(dlg.jobs.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(UpdateDialog, DownloadMismatchTest, testing::Values("MD5", "SHA-256", "size"));

TEST_F(UpdateDialogTest, EveryFailedEndSaysSoAndRetryStartsANewDownload)
{
    TestUpdateDlg& dlg = Open();
    const struct {
        DownloadEndKind kind;
        TextId box;
    } cases[] = {
        {DownloadEndKind::NetworkBusy, TextId::NetworkBusy},
        {DownloadEndKind::ShortBody, TextId::UpdateFailed},
        {DownloadEndKind::NoConnection, TextId::UpdateFailed},
        {DownloadEndKind::ServerRefused, TextId::UpdateFailed},
        {DownloadEndKind::ReadFailed, TextId::UpdateFailed},
        {DownloadEndKind::FileFailed, TextId::UpdateFailed},
        {DownloadEndKind::Stalled, TextId::UpdateFailed},
        {DownloadEndKind::WrongLength, TextId::UpdateFailed},
        {DownloadEndKind::TooLong, TextId::UpdateFailed},
        {DownloadEndKind::TooSlow, TextId::UpdateFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const std::size_t jobsBefore = dlg.jobs.size();
        MessageBoxWatcher watcher(kBoxTitle, IDRETRY);
        dlg.OnDownloadEnd({c.kind, 100, 200});
        ASSERT_TRUE(watcher.Wait()) << "no box; another one titled " << Narrow(watcher.OtherTitle());
        EXPECT_EQ(watcher.Text(), theLanguage.GetText(c.box));
        EXPECT_EQ(watcher.Buttons(), (std::vector<int>{IDRETRY, IDCANCEL}));
        EXPECT_TRUE(PumpUntil([&] { return dlg.jobs.size() == jobsBefore + 1; }))
            << "Retry starts a new download";
        EXPECT_EQ(Text(Item(IDC_DOWNLOADING)), theLanguage.GetText(TextId::DownloadingUpdates));
        EXPECT_FALSE(TakeQuitRequest());
    }
}

// The real worker against a loopback server: its reports reach the labels
// and the movie through the channel, and its end hands over, whether the
// length was announced (a 100 % report) or not (only the end).
TEST_F(UpdateDialogTest, ARealDownloadEndsInTheHandOver)
{
    const std::string recorder = Recorder();
    ASSERT_FALSE(recorder.empty());
    for (bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "length announced" : "length unknown");
        LoopbackHttpServer server({{200, recorder, announced}});
        m_manifest.executableUrl = server.Url(L"/files/new.exe");
        Announce(recorder);
        TestUpdateDlg& dlg = Open(true);
        const std::wstring log = dlg.DownloadPath() + L".log";
        ::DeleteFileW(log.c_str());
        Publish("flashGotoAndPlay");

        int code = -1;
        ASSERT_TRUE(PumpUntil([&] { return TakeQuitRequest(&code); }, std::chrono::seconds(30)));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(ReadText(dlg.DownloadPath()), recorder);
        ASSERT_TRUE(WaitForFile(log));
        EXPECT_EQ(RecordedItems(log),
                  (std::vector<std::wstring>{L"Norvale1.0", L"StartTempPathFile", GetModulePath()}));
        EXPECT_NE(Text(Item(IDC_LOAD_SPEED)), L"...");
        const std::vector<std::string> calls = MovieCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), GotoRequest(announced ? "100" : "0"));
        EXPECT_EQ(Text(Item(IDC_FILE_SIZE)).empty(), !announced);
        m_dialog.reset();
        ::Sleep(500); // the started recorder lets go of its own file
        ::DeleteFileW(log.c_str());
    }
}

TEST_F(UpdateDialogTest, AFailedDownloadIsRetriedByThePlayer)
{
    const std::string recorder = Recorder();
    LoopbackHttpServer server({{404, "<html>Not Found</html>"}, {200, recorder}});
    m_manifest.executableUrl = server.Url(L"/files/new.exe");
    Announce(recorder);
    MessageBoxWatcher watcher(kBoxTitle, IDRETRY);
    TestUpdateDlg& dlg = Open(true);

    int code = -1;
    ASSERT_TRUE(PumpUntil([&] { return TakeQuitRequest(&code); }, std::chrono::seconds(30)));
    ASSERT_TRUE(watcher.Wait()) << "no box; another one titled " << Narrow(watcher.OtherTitle());
    EXPECT_EQ(watcher.Text(), theLanguage.GetText(TextId::UpdateFailed));
    EXPECT_EQ(server.Requests(), 2);
    EXPECT_EQ(dlg.jobs.size(), 2u);
    EXPECT_EQ(ReadText(dlg.DownloadPath()), recorder);
    EXPECT_TRUE(WaitForFile(dlg.DownloadPath() + L".log"));
}

// Real downloads that go wrong: the player is told and may leave; nothing
// is started and no file of another version is left to be run.
TEST_F(UpdateDialogTest, ARealDownloadThatFailsStartsNothing)
{
    const std::string recorder = Recorder();
    const struct {
        const char* name;
        std::vector<HttpAnswer> answers;
    } cases[] = {
        {"error page", {{404, "<html>Not Found</html>"}}},
        {"cut off twice, length announced", {{200, recorder, true, 20000}}},
        // Without a length a cut-off body looks whole: its digest gives it away.
        {"cut off twice, no length", {{200, recorder, false, 20000}}},
        {"other bytes", {{200, recorder + "tail"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server(c.answers);
        m_manifest.executableUrl = server.Url(L"/files/new.exe");
        Announce(recorder);
        MessageBoxWatcher watcher(kBoxTitle, IDCANCEL);
        TestUpdateDlg& dlg = Open(true);
        const std::wstring path = dlg.DownloadPath();

        ASSERT_TRUE(PumpUntil([&] { return TakeQuitRequest(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(watcher.Wait()) << "no box; another one titled " << Narrow(watcher.OtherTitle());
        EXPECT_EQ(Text(Item(IDC_DOWNLOADING)), theLanguage.GetText(TextId::UpdateFailed));
        m_dialog.reset();
        ::Sleep(300);
        EXPECT_FALSE(Exists(path + L".log"));
        if (Exists(path)) {
            EXPECT_NE(ReadText(path), recorder);
        }
    }
}

// The worker may outlive its dialog: the dialog goes before a single report
// has reached it; the download runs to its end on its own and nothing it
// reports reaches the freed dialog.
TEST_F(UpdateDialogTest, AWorkerOutlivesItsDialogSafely)
{
    const std::string body(1024 * 1024, 'x');
    LoopbackHttpServer server({{200, body}});
    m_manifest.executableUrl = server.Url(L"/files/big.exe");
    Announce(body);
    const std::wstring path = Open(true).DownloadPath();
    m_dialog.reset(); // window and object gone while the worker runs

    ASSERT_TRUE(PumpUntil([&] { return ReadAll(path).size() == body.size(); }, std::chrono::seconds(30)));
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(TakeQuitRequest()) << "nothing was handed over";
    EXPECT_FALSE(Exists(path + L".log"));
}

} // namespace
