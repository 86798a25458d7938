/*
 * Checks how a program is started and how text is passed through UTF-8. The start tests run a
 * recorder executable that writes what it received to a log named after its own path, so each test
 * copies the recorder into its scratch folder, starts the copy, waits for the log and searches its
 * text. The text tests compare returned strings directly, and one of them depends on the system's
 * ANSI code page.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/Process.h"
#include "base/TextCodec.h"
#include "TestFolders.h"

using namespace testing_support;

namespace {

// Copies the recorder next to a scratch folder so that each test reads its
// own log.
std::wstring CopyRecorder(const ScratchFolder& scratch)
{
    const std::wstring copy = scratch / L"record_command_line.exe";
    ::CopyFileW((ModuleFolder() + L"\\record_command_line.exe").c_str(), copy.c_str(), FALSE);
    return copy;
}

// Gives an empty string when the log does not appear in time, so a recorder that never ran shows
// up in the callers as a failed search.
std::string WaitForLog(const std::wstring& exe)
{
    const std::wstring log = exe + L".log";
    if (!WaitForFile(log))
        return {};
    const auto bytes = ReadAll(log);
    return std::string(bytes.begin(), bytes.end());
}

TEST(RunProgram, StartsWithTheGivenCommandLineAtHighPriority)
{
    ScratchFolder scratch(L"run");
    const std::wstring exe = CopyRecorder(scratch);
    const unsigned long id = RunProgram(exe, L"Norvale1.0 ReStart \"C:\\Program Files\\T.exe\"");
    EXPECT_NE(id, 0u);
    const std::string log = WaitForLog(exe);
    // The closing newline is part of the search, so anything appended after the last quote would
    // fail the test.
    EXPECT_NE(log.find("cmdline=Norvale1.0 ReStart \"C:\\Program Files\\T.exe\"\n"), std::string::npos)
        << log;
    // Wine starts every process at normal priority whatever the flags say.
    if (!::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
        EXPECT_NE(log.find("priority=" + std::to_string(HIGH_PRIORITY_CLASS) + "\n"), std::string::npos)
            << log;
    }
}

TEST(RunProgram, InheritsNoHandles)
{
    ScratchFolder scratch(L"run");
    const std::wstring exe = CopyRecorder(scratch);
    // The event is made inheritable on purpose: a handle that could not be inherited would be
    // invalid in the child however it was started.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE event = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    RunProgram(exe, L"record --check-handle " + std::to_wstring(reinterpret_cast<ULONG_PTR>(event)));
    // The event stays open until the log has been read, so the recorder does its check while the
    // handle is still valid in this process.
    const std::string log = WaitForLog(exe);
    ::CloseHandle(event);
    EXPECT_NE(log.find("handle=invalid"), std::string::npos) << log;
}

TEST(RunProgram, AProgramThatCannotStartGivesZero)
{
    EXPECT_EQ(RunProgram(L"C:\\no\\such\\program.exe", L"Norvale1.0 ReStart \"x\""), 0u);
}

TEST(RoundTripUtf8, AsciiComesBackUnchanged)
{
    const std::wstring address = L"http://127.0.0.1:47821/updates/quellstone/Kestrune/version.txt?rand=42";
    EXPECT_EQ(RoundTripUtf8(address), address);
    EXPECT_EQ(RoundTripUtf8(L""), L"");
}

TEST(RoundTripUtf8, OtherCharactersBecomeTheirUtf8BytesInTheAnsiCodePage)
{
    if (::GetACP() != 1252)
        GTEST_SKIP() << "expects the Western code page, have " << ::GetACP();
    // U+00E9 is the two bytes C3 A9 in UTF-8. Read one by one in code page 1252 they become U+00C3
    // and U+00A9, so four characters come back as five.
    EXPECT_EQ(RoundTripUtf8(L"caf\u00e9"), L"caf\u00c3\u00a9");
}

} // namespace
