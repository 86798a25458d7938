// The bridge between the game window and its movie, hosted in a test dialog
// with the player stand-in: the FlashCall command table (including the call
// back into the movie from inside the event), the FSCommand rule, and the
// exit confirmation with its fallback, answered through real message boxes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/WinApp.h"
#include "game/FlashBridge.h"
#include "controls/MovieCalls.h"
#include "controls/MovieRequest.h"
#include "integration/ControlTestDialog.h"
#include "integration/FrameworkTestDialog.h"
#include "integration/MessageBoxWatcher.h"
#include "integration/StandinClasses.h"

namespace {

using Dlg = ControlTestDialog;
using HostCalls = std::vector<std::pair<std::string, std::wstring>>;

// The game window's side of the bridge, recorded.
class RecordingHost : public CFlashBridgeHost {
public:
    void SetTitleText(const std::wstring& title) override { calls.emplace_back("title", title); }
    void SetVersionText(const std::wstring& version) override { calls.emplace_back("version", version); }
    void SetClockSeconds(std::int32_t seconds) override
    {
        // The number is stored as decimal text, so a test row can state it literally: -90 is
        // recorded as L"-90".
        calls.emplace_back("clock", std::to_wstring(seconds));
    }
    void SetSoundButton(bool on) override { calls.emplace_back("sound button", on ? L"on" : L"off"); }

    // Kept in order of arrival and compared as a whole list, so a call too many or in the wrong
    // order fails a test just as a missing one does.
    HostCalls calls;
};

// Compared character for character with what the bridge sends, so the attribute order and the
// empty arguments element count too.
const std::wstring kSetIsDesktop =
    L"<invoke name=\"SetIsDesktop\" returntype=\"xml\"><arguments></arguments></invoke>";

class FlashBridgeTest : public StandinTest {
protected:
    void SetUp() override
    {
        StandinTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_dlg.Create());
        m_flash = m_dlg.m_flash.GetControlUnknown();
        ASSERT_NE(m_flash, nullptr);
        // The verb is recorded before the outcome is returned, so a relaunch that is told to fail
        // still shows up in m_relaunched.
        m_bridge.m_relaunch = [this](const std::wstring& verb) {
            m_relaunched.push_back(verb);
            return m_relaunchStarts;
        };
        m_bridge.m_sendUserData = [this] { ++m_reports; };
        m_dlg.onFlashCall = [this](const std::wstring& request) { m_bridge.OnFlashCall(request); };
        m_dlg.onFSCommand = [this](const std::wstring& c, const std::wstring& a) {
            m_bridge.OnFSCommand(c, a);
        };
        // IsDesktop makes the bridge call this function in the movie; it is published up front so
        // that the nested call has something to reach.
        Publish("SetIsDesktop", "<undefined/>");
    }
    void TearDown() override
    {
        m_dlg.DestroyWindow();
        StandinTest::TearDown();
    }

    void Publish(const char* name, const std::string& reply)
    {
        Json publish = StandinClasses::Cmd("publish");
        publish.Set("name", name);
        publish.Set("reply", reply);
        Standins().Command(m_flash, publish);
    }

    // Fires FlashCall; returns the reply's result.
    Json FlashCall(const std::wstring& request)
    {
        Json command = StandinClasses::Cmd("flashcall");
        command.Set("request", testing_support::Narrow(request));
        return Standins().Result(m_flash, command);
    }

    // The requests of the CallFunction calls the client made during a command.
    static std::vector<std::string> CalledFunctions(const Json& result)
    {
        // Other methods in the journal are skipped, and a result without "calls" gives an empty
        // list, which is what the rows with callsSetIsDesktop false expect.
        std::vector<std::string> requests;
        if (const Json* calls = result.Find("calls")) {
            for (const Json& entry : calls->Items()) {
                if (entry.GetString("method") == "CallFunction")
                    requests.push_back(entry.Find("args")->Items().at(0).AsString());
            }
        }
        return requests;
    }

    Dlg m_dlg;
    RecordingHost m_host;
    // Members are initialised in declaration order, so m_host and m_dlg must stay above the bridge
    // that is built from them.
    CFlashBridge m_bridge{m_host, m_dlg.m_flash};
    IUnknown* m_flash = nullptr;
    std::vector<std::wstring> m_relaunched;
    bool m_relaunchStarts = true;
    int m_reports = 0;
};

TEST_F(FlashBridgeTest, CommandTable)
{
    struct Case {
        const char* name;
        std::wstring request;
        HostCalls calls; // what the window was asked
        bool callsSetIsDesktop;
    };
    // The malformed rows still reach the window: a title with no closing tag arrives as empty
    // text, not as "Realm", and a clock of "abc" arrives as 0. Only the unknown command leaves no
    // trace at all.
    const Case cases[] = {
        // The value is taken as the request carries it: entities stay.
        {"title", BuildMovieRequest(L"SetTitleText", L"Realm <3>"), {{"title", L"Realm <3>"}}, false},
        {"empty title", BuildMovieRequest(L"SetTitleText", L""), {{"title", L""}}, false},
        {"title without closing tag",
         L"<invoke name=\"SetTitleText\"><arguments><string>Realm",
         {{"title", L""}},
         false},
        {"version", BuildMovieRequest(L"SetVerText", L"1.0.3"), {{"version", L"1.0.3"}}, false},
        {"clock", BuildMovieRequest(L"SyncDesktopTimer", L"3600"), {{"clock", L"3600"}}, false},
        {"negative clock", BuildMovieRequest(L"SyncDesktopTimer", L"-90"), {{"clock", L"-90"}}, false},
        {"clock of letters", BuildMovieRequest(L"SyncDesktopTimer", L"abc"), {{"clock", L"0"}}, false},
        {"sound on", BuildMovieRequest(L"SetSoundBtnOn"), {{"sound button", L"on"}}, false},
        {"sound off", BuildMovieRequest(L"SetSoundBtnOff"), {{"sound button", L"off"}}, false},
        {"is desktop", BuildMovieRequest(L"IsDesktop"), {}, true},
        // The argument names an earlier command: that command is taken.
        {"title naming IsDesktop", BuildMovieRequest(L"SetTitleText", L"IsDesktop"), {}, true},
        {"title naming the sound button",
         BuildMovieRequest(L"SetTitleText", L"SetSoundBtnOff"),
         {{"sound button", L"off"}},
         false},
        {"unknown", BuildMovieRequest(L"Unknown", L"x"), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One window and one host serve the whole table, so the calls of the row before must be
        // dropped first.
        m_host.calls.clear();
        const Json result = FlashCall(c.request);
        EXPECT_EQ(m_host.calls, c.calls);
        // The movie's call of the client always completes without a value.
        const Json* returned = result.Find("return_value");
        EXPECT_TRUE(returned && returned->IsNull()) << result.Dump();
        // The nested call into the movie, made while its FlashCall runs.
        EXPECT_EQ(CalledFunctions(result),
                  c.callsSetIsDesktop ? std::vector<std::string>{testing_support::Narrow(kSetIsDesktop)}
                                      : std::vector<std::string>{});
        const Json* sinks = result.Find("sinks");
        // Fatal, because the next line reads the first entry and needs it to exist.
        ASSERT_TRUE(sinks && sinks->Size() == 1) << result.Dump();
        EXPECT_EQ(sinks->Items()[0].AsString(), "0x00000000");
    }
    // Checked once after the loop: no row of the table may relaunch the client or leave a quit
    // request behind (-1 means none was pending).
    EXPECT_TRUE(m_relaunched.empty());
    EXPECT_EQ(TakeQuitRequest(), -1);
}

TEST_F(FlashBridgeTest, LeavingCommandsPostTheQuitRequest)
{
    FlashCall(BuildMovieRequest(L"WindowReturn"));
    // Reading the request also removes it from the queue. The later check for 0 therefore proves
    // that ExitGameToLogin posted a request of its own.
    EXPECT_EQ(TakeQuitRequest(), 0);
    EXPECT_TRUE(m_relaunched.empty());

    FlashCall(BuildMovieRequest(L"ExitGameToLogin"));
    // The verb handed to the relaunch is the command's own name, and with m_relaunchStarts true
    // the quit request follows.
    EXPECT_EQ(m_relaunched, std::vector<std::wstring>{L"ExitGameToLogin"});
    EXPECT_EQ(TakeQuitRequest(), 0);
}

TEST_F(FlashBridgeTest, AGameThatCannotStartTheLoginSaysSoAndStays)
{
    m_relaunchStarts = false;
    // The watcher must exist before the command is sent: the message box is modal, so FlashCall
    // does not return until something has answered it.
    MessageBoxWatcher watcher(L"integration_tests", IDOK);
    FlashCall(BuildMovieRequest(L"ExitGameToLogin"));
    ASSERT_TRUE(watcher.Wait()) << testing_support::Narrow(watcher.OtherTitle());
    EXPECT_EQ(watcher.Text(), L"The game client could not start a new copy of itself. Please start it again "
                              L"from its shortcut.");
    // The relaunch was tried exactly once; because it failed, no quit request follows and the game
    // stays open.
    EXPECT_EQ(m_relaunched, std::vector<std::wstring>{L"ExitGameToLogin"});
    EXPECT_EQ(TakeQuitRequest(), -1);
}

TEST_F(FlashBridgeTest, OnlyAddUserDataSendsTheReport)
{
    // Each number is the count of reports expected. The match is exact: a change of case or one
    // trailing space is enough for the command to be ignored.
    const std::pair<const char*, int> cases[] = {
        {"AddUserData", 1}, {"adduserdata", 0}, {"AddUserData ", 0}, {"SetTitleText", 0}};
    for (const auto& [command, reports] : cases) {
        SCOPED_TRACE(command);
        m_reports = 0;
        Json fs = StandinClasses::Cmd("fscommand");
        fs.Set("command", command);
        fs.Set("args", "ignored");
        Standins().Command(m_flash, fs);
        EXPECT_EQ(m_reports, reports);
    }
}

TEST_F(FlashBridgeTest, ConfirmExitShowsTheMovieTextOrFallsBack)
{
    const std::wstring caption = L"Confirm to exit game?";
    struct Case {
        const char* name;
        const char* reply; // null: the movie does not publish "getUnfinishedInfo"
        int answer;
        std::wstring text;
    };
    // In the first row the movie sends a backslash and an n, which the box shows as a line break,
    // and &amp; becomes &. The second row shows that a published function without a string value
    // gives an empty box; the built-in question appears only when the function is not published.
    const Case cases[] = {
        {"movie text, Yes", "<string>Quest unfinished.\\nLeave &amp; lose it?</string>", IDYES,
         L"Quest unfinished.\nLeave & lose it?"},
        {"no string value, No", "<null/>", IDNO, L""},
        {"not published, Yes", nullptr, IDYES, L"You are about to exit the game. Continue?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) {
            Publish("getUnfinishedInfo", c.reply);
        } else {
            // The rows share one movie, so the function published by the earlier rows has to be
            // withdrawn to reach the fallback.
            Json unpublish = StandinClasses::Cmd("unpublish");
            unpublish.Set("name", "getUnfinishedInfo");
            Standins().Command(m_flash, unpublish);
        }
        // Set up before ConfirmExit, which blocks in its box until the watcher presses the row's
        // button.
        MessageBoxWatcher watcher(caption, c.answer);
        const bool leave = ConfirmExit(m_dlg, m_dlg.m_flash);
        ASSERT_TRUE(watcher.Wait()) << "a box titled " << testing_support::Narrow(watcher.OtherTitle());
        EXPECT_EQ(leave, c.answer == IDYES);
        EXPECT_EQ(watcher.Text(), c.text);
        // The box must belong to the dialog passed in, so that the dialog is disabled while the
        // question is open.
        EXPECT_EQ(watcher.Owner(), m_dlg.m_hWnd);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(watcher.Buttons(), (std::vector<int>{IDYES, IDNO}));
    }
}

} // namespace
