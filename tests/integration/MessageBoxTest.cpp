// Real message boxes, answered by a watcher thread: the default title is the
// executable's name without extension, and the button pressed comes back.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/MessageBox.h"
#include "framework/Wnd.h"
#include "integration/MessageBoxWatcher.h"

namespace {

// This test program is integration_tests.exe.
constexpr wchar_t kDefaultTitle[] = L"integration_tests";

// Works on its own copy, so two button lists compare equal whatever the order of the windows in
// the box.
std::vector<int> Sorted(std::vector<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

struct BoxCase {
    UINT type;
    int press;
    std::vector<int> buttons;
};

TEST(MessageBoxTest, AfxMessageBoxHasTheDefaultTitleAndReturnsThePressedButton)
{
    const BoxCase cases[] = {
        {MB_OK, IDOK, {IDOK}},
        {MB_YESNO | MB_ICONQUESTION, IDYES, {IDYES, IDNO}},
        {MB_YESNO | MB_ICONQUESTION, IDNO, {IDYES, IDNO}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", press " << c.press);
        // The pressed button's number makes each text different: the two Yes/No cases read
        // "Message number 6" and "Message number 7".
        const std::wstring text = L"Message number " + std::to_wstring(c.press);
        // The watcher has to run before the box opens, since AfxMessageBox blocks this thread
        // until a button is pressed.
        MessageBoxWatcher watcher(kDefaultTitle, c.press);
        EXPECT_EQ(AfxMessageBox(text, c.type), c.press);
        // Wait joins the watcher's thread, so the text and buttons it recorded are read only after
        // it has finished writing them.
        ASSERT_TRUE(watcher.Wait()) << "box seen instead: " << testing::PrintToString(watcher.OtherTitle());
        EXPECT_EQ(watcher.Text(), text);
        EXPECT_EQ(Sorted(watcher.Buttons()), Sorted(c.buttons));
    }
}

TEST(MessageBoxTest, WindowMessageBoxIsOwnedByTheWindow)
{
    // A popup without WS_VISIBLE: it never shows, yet it can own a box.
    const HWND owner =
        ::CreateWindowExW(0, L"STATIC", L"Owner", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    CWnd wnd;
    ASSERT_TRUE(wnd.Attach(owner));

    struct Case {
        const wchar_t* caption;
        const wchar_t* expectedTitle;
    };
    // An empty caption must fall back to the default title, while a given one is used as it
    // stands.
    for (const Case& c : {Case{L"", kDefaultTitle}, Case{L"Own caption", L"Own caption"}}) {
        MessageBoxWatcher watcher(c.expectedTitle, IDOK);
        EXPECT_EQ(wnd.MessageBox(L"Owned", c.caption), IDOK);
        ASSERT_TRUE(watcher.Wait()) << "box seen instead: " << testing::PrintToString(watcher.OtherTitle());
        EXPECT_EQ(watcher.Owner(), owner);
        EXPECT_EQ(watcher.Text(), L"Owned");
    }
    wnd.DestroyWindow();
    EXPECT_FALSE(::IsWindow(owner));
}

} // namespace
