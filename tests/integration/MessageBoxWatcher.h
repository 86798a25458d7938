// Answers a real message box from a second thread: waits for a visible
// top-level dialog box ("#32770") of this process with the given title,
// records its text, its buttons and its owner, and presses one button.
//
//   MessageBoxWatcher watcher(L"integration_tests", IDYES);
//   int answer = AfxMessageBox(L"Sure?", MB_YESNO);   // returns IDYES
//   ASSERT_TRUE(watcher.Wait());
//   EXPECT_EQ(watcher.Text(), L"Sure?");
#pragma once
#include <windows.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class MessageBoxWatcher {
public:
    MessageBoxWatcher(std::wstring title, int buttonId,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20))
        : m_title(std::move(title)),
          m_buttonId(buttonId),
          m_timeout(timeout)
    {
        m_thread = std::thread([this] { Run(); });
    }

    ~MessageBoxWatcher()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // Waits until a box was answered or the time ran out; true when a box
    // was found (and its button pressed). The getters are valid after it.
    bool Wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_found;
    }

    const std::wstring& Text() const { return m_text; }
    // Control identifiers of the box's buttons, in window order.
    const std::vector<int>& Buttons() const { return m_buttons; }
    HWND Owner() const { return m_owner; }
    // The title of a box cancelled because nothing with the expected title
    // came in time.
    const std::wstring& OtherTitle() const { return m_otherTitle; }

private:
    void Run()
    {
        const auto deadline = std::chrono::steady_clock::now() + m_timeout;
        while (!m_stop && std::chrono::steady_clock::now() < deadline) {
            if (HWND box = FindBox(&m_title)) {
                Answer(box);
                m_found = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A box with another title would block the test for ever: record
        // its title and cancel it, so that the test fails instead.
        if (!m_stop) {
            if (HWND other = FindBox(nullptr)) {
                m_otherTitle = WindowText(other);
                ::PostMessageW(other, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        }
    }

    struct Search {
        const std::wstring* title;
        HWND found;
    };

    // A visible dialog box of this process with the given title (any title
    // when null).
    static HWND FindBox(const std::wstring* title)
    {
        Search search{title, nullptr};
        ::EnumWindows(&MessageBoxWatcher::MatchBox, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    static BOOL CALLBACK MatchBox(HWND hwnd, LPARAM lParam)
    {
        auto* search = reinterpret_cast<Search*>(lParam);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(hwnd, &pid);
        if (pid != ::GetCurrentProcessId() || !::IsWindowVisible(hwnd))
            return TRUE;
        wchar_t className[16] = {};
        ::GetClassNameW(hwnd, className, 16);
        if (std::wstring(className) != L"#32770" || (search->title && WindowText(hwnd) != *search->title))
            return TRUE;
        search->found = hwnd;
        return FALSE;
    }

    void Answer(HWND box)
    {
        m_owner = ::GetWindow(box, GW_OWNER);
        // The message text is the static control 0xFFFF; failing that, the
        // first static with a text (the icon's has none).
        if (HWND text = ::GetDlgItem(box, 0xFFFF))
            m_text = WindowText(text);
        for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            wchar_t className[16] = {};
            ::GetClassNameW(child, className, 16);
            if (_wcsicmp(className, L"Button") == 0)
                m_buttons.push_back(::GetDlgCtrlID(child));
            else if (_wcsicmp(className, L"Static") == 0 && m_text.empty())
                m_text = WindowText(child);
        }
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(m_buttonId, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(box, m_buttonId)));
    }

    static std::wstring WindowText(HWND hwnd)
    {
        const int length = ::GetWindowTextLengthW(hwnd);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), length + 1)));
        return text;
    }

    const std::wstring m_title;
    const int m_buttonId;
    const std::chrono::milliseconds m_timeout;
    std::atomic<bool> m_stop{false};
    bool m_found = false;
    std::wstring m_text;
    std::vector<int> m_buttons;
    HWND m_owner = nullptr;
    std::wstring m_otherTitle;
    std::thread m_thread;
};
