/*
 * Runs the login dialog: it attaches the embedded controls, loads the login page, then waits for
 * the page and the support movie to call back through the event sink map. Each finished top-level
 * navigation records its address, and the next app: navigation is judged against that record. An
 * accepted one fills the result and closes the windows, or relaunches the client; user data
 * reaches the same result separately through the movie's FSCommand.
 */
#include <windows.h>

#include "login/LoginDlg.h"

#include "base/Addresses.h"
#include "base/Language.h"
#include "base/Relaunch.h"
#include "base/RelaunchCommandLine.h"
#include "base/SupportLog.h"
#include "controls/EventIds.h"
#include "controls/RelaunchNotice.h"
#include "framework/DispatchException.h"
#include "framework/MessageBox.h"
#include "framework/Variant.h"
#include "login/AppNavigation.h"
#include "resource.h"

CLoginDlg::CLoginDlg(const Manifest& manifest, CWnd* parent)
    : CStripPageDialog(IDD_LOGIN, parent, manifest,
                       {IDC_LOGIN_OFFICIAL, IDC_LOGIN_RECHARGE, IDC_LOGIN_FORUM, IDC_LOGIN_SERVICE,
                        IDC_LOGIN_MINIMIZE, IDC_LOGIN_CLOSE},
                       RectId::LoginBrowser),
      m_relaunch(RelaunchSelf),
      m_strLoginPage(manifest.loginPage),
      m_loginOrigins{manifest.loginPage, SplitHostList(GetLoginAllowedHosts())}
{
}

CLoginDlg::~CLoginDlg()
{
    // A modeless dialog: its controls must close (and the page's UI handler
    // be detached) while the members they call back still exist.
    if (m_hWnd)
        DestroyWindow();
}

const CEventSinkMap* CLoginDlg::GetEventSinkMap() const
{
    // Built on the first call and shared by all instances: the entries name member functions, not
    // an object.
    static const CEventSinkMap map = {
        SinkEntry(IDC_LOGIN_BROWSER, BrowserEvent::BeforeNavigate2, &CLoginDlg::OnBeforeNavigate2),
        SinkEntry(IDC_LOGIN_BROWSER, BrowserEvent::NavigateComplete2, &CLoginDlg::OnNavigateComplete2),
        SinkEntry(IDC_LOGIN_BROWSER, BrowserEvent::DocumentComplete, &CLoginDlg::OnDocumentComplete),
        SinkEntry(IDC_LOGIN_BROWSER, BrowserEvent::NewWindow2, &CLoginDlg::OnNewWindow2),
        SinkEntry(IDC_LOGIN_BROWSER, BrowserEvent::NewWindow3, &CLoginDlg::OnNewWindow3),
        SinkEntry(IDC_LOGIN_FLASH, FlashEvent::FSCommand, &CLoginDlg::OnFSCommand),
    };
    return &map;
}

void CLoginDlg::DoDataExchange()
{
    m_browser.SubclassDlgItem(IDC_LOGIN_BROWSER, this);
    m_flash.SubclassDlgItem(IDC_LOGIN_FLASH, this);
}

BOOL CLoginDlg::OnInitDialog()
{
    // The base sets the dialog up first, then the members attach to its controls; the browser
    // check below means something only after that.
    CStripPageDialog::OnInitDialog();
    DoDataExchange();

    // Without the browser the login cannot happen: say why and end, rather
    // than show an empty window.
    if (!m_browser.GetControlUnknown()) {
        SupportLog(L"login: the web browser control could not be created");
        AfxMessageBox(theLanguage.GetText(TextId::BrowserMissing), MB_OK | MB_ICONERROR);
        ::PostQuitMessage(0);
        // PostQuitMessage only queues WM_QUIT, so this still returns normally to the dialog's
        // creation.
        return TRUE;
    }

    SetUpStrip();
    // The login page link is used as the manifest gives it.
    SetUpPage(m_strLoginPage);
    LoadSupportMovie();
    return TRUE;
}

void CLoginDlg::LoadSupportMovie()
{
    // Without a player (or with one that refuses) no user data arrives; the
    // login goes on all the same.
    try {
        // The first call that throws skips those after it, so a refused window mode also means no
        // movie.
        m_flash.SetWMode(L"Direct");
        m_flash.MoveWindow(0, 0, 10, 10);
        m_flash.LoadMovie(0, GetSupportMovieAddress());
    } catch (const CDispatchException&) {
    }
}

void CLoginDlg::OnNavigateComplete2(IDispatch* browser, VARIANT* url)
{
    // Frames report here too; recording theirs would let a frame's address stand for the page's.
    if (m_browser.IsTopLevel(browser))
        m_strTopPage = url ? CVariant::ToString(*url) : std::wstring();
}

void CLoginDlg::OnBeforeNavigate2(IDispatch* browser, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                  VARIANT_BOOL* cancel)
{
    const AppNavigation navigation = ParseAppNavigation(url ? CVariant::ToString(*url) : std::wstring());
    // Decided before the verdict, so a refused app: address is cancelled as well. For Browse the
    // flag keeps the value it came with.
    if (cancel) {
        if (navigation.IsApp())
            *cancel = VARIANT_TRUE;
        else if (navigation.kind == NavigationKind::Javascript)
            *cancel = VARIANT_FALSE;
    }
    if (!navigation.IsApp())
        return;
    // m_strTopPage still holds the page being left, since it changes only when a navigation
    // completes.
    const AppVerdict verdict =
        JudgeAppNavigation(navigation, m_browser.IsTopLevel(browser), m_strTopPage, m_loginOrigins);
    if (verdict != AppVerdict::Act) {
        SupportLog(DescribeRefusedNavigation(navigation, verdict));
        return;
    }

    switch (navigation.kind) {
    case NavigationKind::LoadGame:
        // Stored before the parent hears WM_CLOSE: SendMessageW returns only once the parent has
        // handled it.
        m_result.gameAddress = navigation.gameAddress;
        if (const HWND parent = GetParent())
            ::SendMessageW(parent, WM_CLOSE, 0, 0);
        EndDialog(0);
        break;
    case NavigationKind::ReloadMe:
        // A login that cannot start its successor stays.
        if (RelaunchOrTell(m_relaunch, RelaunchVerb::ReStart))
            ::PostQuitMessage(0);
        break;
    default:
        break;
    }
}

void CLoginDlg::OnFSCommand(const std::wstring& command, const std::wstring& args)
{
    // A later AddUserData replaces the earlier one; other commands are ignored.
    if (command == L"AddUserData")
        m_result.userData = args;
}
