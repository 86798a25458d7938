// Command lines a starting instance may be handed, read by the system's own
// splitter: each has one outcome, the items and so the kind of start and
// the copy target a downloaded copy would install itself over.
#include <windows.h>

#include <gtest/gtest.h>

#include "TestFolders.h"
#include "base/Paths.h"
#include "base/Relaunch.h"
#include "base/RelaunchCommandLine.h"

using namespace testing_support;

namespace {

const std::wstring kInstalled = L"C:\\Installed\\Tarnwick.exe";

struct Row {
    const char* what;
    std::wstring commandLine;
    std::vector<std::wstring> items;
};

TEST(HostileCommandLine, EachLineHasOneOutcome)
{
    const std::wstring longPath = L"C:\\" + std::wstring(100000, L'p') + L"\\Tarnwick.exe";
    const Row rows[] = {
        {"the relaunch form",
         L"Norvale1.0 ReStart \"C:\\Games\\Tarnwick.exe\"",
         {L"Norvale1.0", L"ReStart", L"C:\\Games\\Tarnwick.exe"}},
        {"blanks inside quotes",
         L"Norvale1.0 refresh \"C:\\Program Files\\Strath vane\\Tarnwick.exe\"",
         {L"Norvale1.0", L"refresh", L"C:\\Program Files\\Strath vane\\Tarnwick.exe"}},
        {"tabs and runs of blanks separate",
         L"Norvale1.0\t\tReStart   \"C:\\x.exe\"  ",
         {L"Norvale1.0", L"ReStart", L"C:\\x.exe"}},
        {"a quote never closed runs to the end",
         L"Norvale1.0 ReStart \"C:\\Program Files\\Tarnwick.exe",
         {L"Norvale1.0", L"ReStart", L"C:\\Program Files\\Tarnwick.exe"}},
        {"an empty quoted path is an empty item",
         L"Norvale1.0 ReStart \"\"",
         {L"Norvale1.0", L"ReStart", L""}},
        // Backslashes are literal unless they come before a quote.
        {"a folder path's last backslash escapes the quote",
         L"Norvale1.0 ReStart \"C:\\Games\\\" x",
         {L"Norvale1.0", L"ReStart", L"C:\\Games\" x"}},
        {"two backslashes before a quote are one",
         L"Norvale1.0 ReStart \"C:\\Games\\\\\" x",
         {L"Norvale1.0", L"ReStart", L"C:\\Games\\", L"x"}},
        {"backslashes elsewhere stay",
         L"Norvale1.0 ReStart \\\\server\\share\\\\T.exe",
         {L"Norvale1.0", L"ReStart", L"\\\\server\\share\\\\T.exe"}},
        {"an escaped quote outside quotes",
         L"Norvale1.0 ReStart a\\\"b",
         {L"Norvale1.0", L"ReStart", L"a\"b"}},
        {"two items: the registry's path is the target",
         L"Norvale1.0 StartTempPathFile",
         {L"Norvale1.0", L"StartTempPathFile"}},
        {"items after the third are ignored",
         L"Norvale1.0 ReStart \"C:\\a.exe\" \"C:\\b.exe\" --extra",
         {L"Norvale1.0", L"ReStart", L"C:\\a.exe", L"C:\\b.exe", L"--extra"}},
        // The first item follows the program-name rule: quotes only group.
        {"a quoted first item",
         L"\"C:\\Program Files\\Tarnwick.exe\" /restart",
         {L"C:\\Program Files\\Tarnwick.exe", L"/restart"}},
        {"leading blanks give an empty first item",
         L"  Norvale1.0 ReStart x",
         {L"", L"Norvale1.0", L"ReStart", L"x"}},
        {"blanks only are one empty item", L"   ", {L""}},
        // Text beyond ASCII is never a separator.
        {"an ideographic space and a byte-order mark are text",
         L"\xFEFFNorvale1.0 a\x3000"
         L"b \"C:\\\xD83D\xDE00.exe\"",
         {L"\xFEFFNorvale1.0",
          L"a\x3000"
          L"b",
          L"C:\\\xD83D\xDE00.exe"}},
        {"the line ends at a NUL",
         std::wstring(L"Norvale1.0 ReStart \"C:\\a\0b.exe\" x", 33),
         {L"Norvale1.0", L"ReStart", L"C:\\a"}},
        {"an overlong path stays one item",
         L"Norvale1.0 ReStart \"" + longPath + L"\"",
         {L"Norvale1.0", L"ReStart", longPath}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<std::wstring> items = SplitCommandLine(row.commandLine);
        ASSERT_EQ(items.size(), row.items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i], row.items[i]) << "item " << i << ": " << Narrow(items[i].substr(0, 80));
        // What the start makes of it: one item is a plain start; from two on
        // a relaunch, installing over the registry's path or the third item.
        EXPECT_EQ(ClassifyStart(items.size(), L"C:\\Elsewhere\\", L"C:\\Data\\") == StartKind::PlainStart,
                  row.items.size() <= 1);
        if (row.items.size() >= 2)
            EXPECT_EQ(ChooseCopyTarget(items, kInstalled), row.items.size() == 2 ? kInstalled : row.items[2]);
    }
}

TEST(HostileCommandLine, AnEmptyLineIsAPlainStartOfTheRunningExecutable)
{
    const std::vector<std::wstring> items = SplitCommandLine(L"");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], GetModulePath());
}

TEST(HostileCommandLine, ManyItemsAreAllKept)
{
    std::wstring line = L"Norvale1.0";
    for (int i = 0; i < 20000; ++i)
        line += L" x" + std::to_wstring(i);
    const std::vector<std::wstring> items = SplitCommandLine(line);
    ASSERT_EQ(items.size(), 20001u);
    EXPECT_EQ(items[2], L"x1");
    EXPECT_EQ(items.back(), L"x19999");
}

// Starts the item recorder with `commandLine` and returns what it wrote.
std::string ItemsOfAStartedProcess(const std::wstring& commandLine)
{
    const std::wstring program = ModuleFolder() + L"\\record_command_line_items.exe";
    const std::wstring log = program + L".log";
    ::DeleteFileW(log.c_str());
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info))
        return "CreateProcessW failed";
    ::WaitForSingleObject(info.hProcess, 30000);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    const std::vector<unsigned char> bytes = ReadAll(log);
    ::DeleteFileW(log.c_str());
    return std::string(bytes.begin(), bytes.end());
}

TEST(HostileCommandLine, AStartedInstanceReadsItsOwnLineByTheSameRule)
{
    const std::wstring program = ModuleFolder() + L"\\record_command_line_items.exe";
    // An empty line: one item, the program itself, so a plain start.
    EXPECT_EQ(ItemsOfAStartedProcess(L""), "count=1\nitem=" + Narrow(program) + "\n");
    // The longest line a process can be given, one quoted path.
    const std::wstring longPath(32767 - 30, L'p');
    EXPECT_EQ(ItemsOfAStartedProcess(L"Norvale1.0 ReStart \"" + longPath + L"\""),
              "count=3\nitem=Norvale1.0\nitem=ReStart\nitem=" + Narrow(longPath) + "\n");
    EXPECT_EQ(ItemsOfAStartedProcess(L"Norvale1.0 ReStart \"C:\\Games\\\" x"),
              "count=3\nitem=Norvale1.0\nitem=ReStart\nitem=C:\\Games\" x\n");
}

TEST(HostileCommandLine, TheProcessCommandLineIsSplitTheSameWay)
{
    EXPECT_EQ(GetCommandLineItems(), SplitCommandLine(::GetCommandLineW()));
}

} // namespace
