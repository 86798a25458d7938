// The support log on a real file system under Wine: one line per append,
// the bound, the missing folder, writers side by side, and some of the
// client's events as they land in the data folder's log.

// The loopback server brings winsock2.h, which must come before windows.h.
#include "LoopbackHttpServer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "TestFolders.h"
#include "base/Paths.h"
#include "base/Relaunch.h"
#include "base/SupportLog.h"
#include "framework/DispatchException.h"
#include "framework/ErrorReport.h"
#include "update/DownloadWorker.h"

using namespace testing_support;

namespace {

std::string ReadText(const std::wstring& path)
{
    const std::vector<unsigned char> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the file ends inside a line";
    return lines;
}

// The event of a line, after "<time> [<pid>] "; empty when the line is not
// in that form.
std::string EventOf(const std::string& line, DWORD* pid = nullptr)
{
    // 2025-03-04T09:05:07.042Z [1234] event
    if (line.size() < 28 || line[4] != '-' || line[10] != 'T' || line[23] != 'Z' ||
        line.substr(24, 2) != " [")
        return {};
    const std::size_t close = line.find("] ", 26);
    if (close == std::string::npos)
        return {};
    if (pid)
        *pid = std::stoul(line.substr(26, close - 26));
    return line.substr(close + 2);
}

std::wstring Folder(const ScratchFolder& scratch)
{
    return scratch.Path() + L"\\";
}

TEST(SupportLogFile, EachAppendIsOneWholeLineInTheFolder)
{
    ScratchFolder scratch(L"supportlog");
    const CSupportLogFile log(Folder(scratch));

    EXPECT_TRUE(log.Append(L"start: plain start"));
    EXPECT_TRUE(log.Append(L"two\r\nlines"));
    EXPECT_TRUE(log.Append(L"caf\xe9"));

    const std::vector<std::string> lines = Lines(ReadText(scratch / L"support.log"));
    ASSERT_EQ(lines.size(), 3u);
    const char* const events[] = {"start: plain start", "two  lines", "caf\xc3\xa9"};
    for (std::size_t i = 0; i < 3; ++i) {
        DWORD pid = 0;
        EXPECT_EQ(EventOf(lines[i], &pid), events[i]) << lines[i];
        EXPECT_EQ(pid, ::GetCurrentProcessId());
    }
}

TEST(SupportLogFile, AMissingFolderIsNeverCreated)
{
    ScratchFolder scratch(L"supportlog");
    for (const std::wstring& folder : {scratch / L"gone\\", scratch / L"gone\\deeper\\"}) {
        EXPECT_FALSE(CSupportLogFile(folder).Append(L"start: plain start")) << Narrow(folder);
        EXPECT_FALSE(Exists(scratch / L"gone"));
    }
}

TEST(SupportLogFile, AFullLogDropsItsOldestHalfAndKeepsTheNewestLinesWhole)
{
    ScratchFolder scratch(L"supportlog");
    const std::uint64_t limit = 400;
    const CSupportLogFile log(Folder(scratch), limit);
    int dropped = 0;
    std::uint64_t lastSize = 0;

    for (int n = 1; n <= 80; ++n) {
        ASSERT_TRUE(log.Append(L"event " + std::to_wstring(n)));
        const std::string text = ReadText(log.LogPath());
        if (text.size() < lastSize) {
            ++dropped;
            // About half stays: the newest lines up to limit / 2 bytes.
            EXPECT_GE(text.size(), limit / 2 - 60) << "after event " << n;
        }
        lastSize = text.size();
        ASSERT_LE(text.size(), limit) << "after event " << n;

        // An unbroken run of the newest events, each line whole.
        const std::vector<std::string> lines = Lines(text);
        ASSERT_FALSE(lines.empty());
        for (std::size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(EventOf(lines[lines.size() - 1 - i]),
                      "event " + std::to_string(n - static_cast<int>(i)))
                << "after event " << n;
    }
    EXPECT_GE(dropped, 3);
}

TEST(SupportLogFile, AReaderHoldingTheLogOpenDoesNotStopTheLogOrItsBound)
{
    ScratchFolder scratch(L"supportlog");
    const CSupportLogFile log(Folder(scratch), 200);
    ASSERT_TRUE(log.Append(L"first"));
    // A support tool with the file open, sharing reads and writes.
    HANDLE reader = ::CreateFileW(log.LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    for (int n = 1; n <= 10; ++n)
        EXPECT_TRUE(log.Append(L"more " + std::to_wstring(n)));
    ::CloseHandle(reader);

    const std::string text = ReadText(log.LogPath());
    EXPECT_LE(text.size(), 200u);
    EXPECT_EQ(text.find("] first\r\n"), std::string::npos) << "the oldest line went first";
    EXPECT_EQ(EventOf(Lines(text).back()), "more 10");
}

// The relaunch starts a new instance while the old one still writes: two
// other processes and this one append at once, and every line arrives whole.
TEST(SupportLogFile, InstancesWritingAtOnceLoseNoLine)
{
    ScratchFolder scratch(L"supportlog");
    const std::wstring folder = Folder(scratch);
    const int perWriter = 300;
    const std::wstring program = ModuleFolder() + L"\\append_support_log.exe";
    std::vector<PROCESS_INFORMATION> children;
    for (const wchar_t* tag : {L"first", L"second"}) {
        std::wstring commandLine =
            L"append_support_log \"" + folder + L"\\\" " + tag + L" " + std::to_wstring(perWriter);
        STARTUPINFOW startup = {sizeof(startup)};
        PROCESS_INFORMATION info = {};
        ASSERT_TRUE(::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &startup, &info));
        ::CloseHandle(info.hThread);
        children.push_back(info);
    }
    const CSupportLogFile log(folder);
    std::thread writer([&] {
        for (int n = 1; n <= perWriter; ++n)
            log.Append(L"thread " + std::to_wstring(n));
    });
    for (int n = 1; n <= perWriter; ++n)
        log.Append(L"main " + std::to_wstring(n));
    writer.join();
    for (const PROCESS_INFORMATION& child : children) {
        ASSERT_EQ(::WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 99;
        ::GetExitCodeProcess(child.hProcess, &code);
        EXPECT_EQ(code, 0u) << "a child could not append";
        ::CloseHandle(child.hProcess);
    }

    std::map<std::string, int> last; // per writer, the last number seen
    std::size_t count = 0;
    for (const std::string& line : Lines(ReadText(log.LogPath()))) {
        const std::string event = EventOf(line);
        const std::size_t blank = event.find(' ');
        ASSERT_NE(blank, std::string::npos) << "a torn line: " << line;
        const std::string tag = event.substr(0, blank);
        const int n = std::stoi(event.substr(blank + 1));
        EXPECT_EQ(n, last[tag] + 1) << tag << " out of order or lost";
        last[tag] = n;
        ++count;
    }
    EXPECT_EQ(count, 4u * perWriter);
    for (const char* tag : {"first", "second", "thread", "main"})
        EXPECT_EQ(last[tag], perWriter) << tag;
}

// -- the client's events in the data folder's log --------------------------

// The lines this process has written to the data folder's log so far
// (each test case runs in a process of its own).
std::vector<std::string> OwnEvents()
{
    const std::wstring folder = GetDataFolder();
    std::vector<std::string> events;
    for (const std::string& line : Lines(ReadText(folder + kSupportLogName))) {
        DWORD pid = 0;
        const std::string event = EventOf(line, &pid);
        if (pid == ::GetCurrentProcessId())
            events.push_back(event);
    }
    return events;
}

class DiscardingObserver : public IDownloadObserver {
public:
    void OnDownloadProgress(const DownloadProgress&) override {}
    void OnDownloadEnd(const DownloadEnd&) override {}
};

TEST(SupportLogEvents, DownloadStartAndEndWithoutTheQuery)
{
    GetDataFolder(); // the client has made it by the time it downloads
    ScratchFolder scratch(L"supportlog");
    LoopbackHttpServer server({{200, std::string(40000, 'x')}});
    DiscardingObserver observer;
    const std::wstring url = server.Url(L"/files/new.exe?rand=7&session=s3cr3t");

    DownloadThreadProc({url, scratch / L"new.exe"}, observer);

    const std::vector<std::string> events = OwnEvents();
    const std::vector<std::string> expected = {
        "download: start " + Narrow(server.Url(L"/files/new.exe")),
        "download: completed, 40000 of 40000 bytes",
    };
    EXPECT_EQ(events, expected);
}

TEST(SupportLogEvents, DispatchErrorByItsCodeOnlyAndOncePerText)
{
    GetDataFolder();
    for (int i = 0; i < 3; ++i) {
        try {
            throw CDispatchException(DISP_E_EXCEPTION, L"page says: player Ann, password hunter2");
        } catch (...) {
            AfxReportCurrentException();
        }
    }
    AfxReportError(L"The update dialog's worker channel could not be created.");

    const std::vector<std::string> expected = {
        "dispatch error 0x80020009",
        "error: The update dialog's worker channel could not be created.",
    };
    EXPECT_EQ(OwnEvents(), expected);
}

TEST(SupportLogEvents, ARelaunchThatCannotStartSaysSo)
{
    GetDataFolder();
    ScratchFolder scratch(L"supportlog");
    const std::wstring missing = scratch / L"missing.exe";

    EXPECT_EQ(StartRelaunch(missing, L"ReStart", missing), 0u);

    const std::vector<std::string> events = OwnEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("relaunch ReStart: could not start, error ", 0), 0u) << events[0];
    EXPECT_EQ(events[0].find("missing"), std::string::npos) << "no path in the log";
}

TEST(SupportLogEvents, ARelaunchRefusedForAMomentStartsOnALaterAttempt)
{
    GetDataFolder();
    ScratchFolder scratch(L"supportlog");
    // A small program of the system's that ends at once, copied and then
    // held with no sharing, as a scanner holds a file it is reading.
    wchar_t system[MAX_PATH] = {};
    ASSERT_NE(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring program = scratch / L"held.exe";
    ASSERT_TRUE(::CopyFileW((std::wstring(system) + L"\\hostname.exe").c_str(), program.c_str(), FALSE));
    HANDLE held = ::CreateFileW(program.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread release([held] {
        ::Sleep(200);
        ::CloseHandle(held);
    });

    const size_t before = OwnEvents().size();
    const unsigned long started = StartRelaunch(program, L"ReStart", program);
    release.join();

    EXPECT_NE(started, 0u);
    const std::vector<std::string> all = OwnEvents();
    const std::vector<std::string> events(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "relaunch ReStart: could not start, error 32, attempt 1 of 3");
    EXPECT_EQ(events.back(), "relaunch ReStart: started process " + std::to_string(started));
}

} // namespace
