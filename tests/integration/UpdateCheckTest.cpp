/*
 * Runs the on-disk steps of an update check against real files: extracting the progress movie from
 * the resources, digesting an executable, holding a checked file, and reading the manifest. The
 * hold tests drive a shared table of swap attempts, each of which must fail while the hold lives
 * and leave the file's bytes as they were. Once the hold is dropped, one of the same moves must
 * succeed, which ties the refusals to the hold. Files live in scratch folders, except the movie,
 * which goes to the user's temporary folder.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "FileHolder.h"
#include "app/StartupCheck.h"
#include "base/Handle.h"
#include "base/Paths.h"
#include "base/Process.h"
#include "resource.h"
#include "update/MD5Checksum.h"
#include "update/ManifestFile.h"
#include "update/UpdateCheck.h"
#include "TestFolders.h"

using namespace testing_support;

namespace {

std::wstring TempMoviePath()
{
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    // GetTempPathW ends the folder with a backslash, so the name is appended without one.
    return std::wstring(folder) + L"ProgressBar.swf";
}

std::vector<unsigned char> ResourceBytes()
{
    // A null module means the running test executable, so the movie must be linked into it as a
    // resource of type FLASH.
    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_PROGRESS_MOVIE), L"FLASH");
    if (!resource)
        return {};
    // The resource memory belongs to the loaded module and needs no freeing; the bytes are copied
    // into a vector the caller owns.
    const auto* bytes = static_cast<const unsigned char*>(::LockResource(::LoadResource(nullptr, resource)));
    return std::vector<unsigned char>(bytes, bytes + ::SizeofResource(nullptr, resource));
}

TEST(ProgressMovie, ExtractWritesExactlyTheResourceBytes)
{
    const std::vector<unsigned char> expected = ResourceBytes();
    // Stops the test when the resource is missing: the vector is then empty and taking its first
    // three bytes below would run past its end.
    ASSERT_GT(expected.size(), 8u);
    EXPECT_EQ(std::string(expected.begin(), expected.begin() + 3), "CWS");

    // If the extract did not truncate, a movie shorter than 100000 bytes would keep a tail of x
    // bytes, and the comparison of the whole content would fail.
    WriteAll(TempMoviePath(), std::string(100000, 'x')); // an older, longer file is overwritten
    EXPECT_EQ(ExtractProgressMovie(), 0);
    EXPECT_EQ(ReadAll(TempMoviePath()), expected);
    ::DeleteFileW(TempMoviePath().c_str());
}

TEST(ProgressMovie, ATemporaryFolderLongerThanTheBufferWritesNothing)
{
    // The system then leaves the buffer empty: the movie must not land in
    // the current folder instead.
    wchar_t saved[MAX_PATH] = {};
    // Zero here means TMP was not set, and the restore below then removes the variable instead of
    // setting it to an empty value.
    const DWORD had = ::GetEnvironmentVariableW(L"TMP", saved, MAX_PATH);
    // 3 + 300 = 303 characters, more than MAX_PATH (260). GetTempPathW looks at TMP first, so
    // changing that one variable is enough.
    const std::wstring longTemp = L"C:\\" + std::wstring(300, L't');
    ::SetEnvironmentVariableW(L"TMP", longTemp.c_str());
    ::DeleteFileW(L"ProgressBar.swf");
    // The result is kept and checked only after TMP is restored, so a failing check cannot leave
    // the long path to later tests.
    const int result = ExtractProgressMovie();
    ::SetEnvironmentVariableW(L"TMP", had ? saved : nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(Exists(L"ProgressBar.swf"));
}

// Whether the digest calls for an update is the start rules' business;
// here only the reading.
TEST(ReadExecutableDigest, GivesTheFileDigestOrNoneWhenUnreadable)
{
    ScratchFolder scratch(L"update");
    const std::wstring exe = scratch / L"Tarnwick.exe";
    WriteAll(exe, "a");
    // The MD5 of the single byte "a" in lower-case hex; the file need not be a real program to be
    // digested.
    EXPECT_EQ(ReadExecutableDigest(exe), std::optional<std::wstring>(L"0cc175b9c0f1b6a831c399e269772661"));
    EXPECT_EQ(ReadExecutableDigest(L"C:\\no\\such\\Tarnwick.exe"), std::nullopt);
}

// Every way another program could put other bytes at the checked path, or
// take the checked file away; `other` is a file of different bytes.
struct SwapAttempt {
    const char* name;
    // Returns true when the swap succeeded, so a held file requires false from each entry.
    bool (*attempt)(const std::wstring& path, const std::wstring& other);
};

const SwapAttempt kSwapAttempts[] = {
    {"write in place",
     [](const std::wstring& path, const std::wstring&) {
         // Shares everything itself, so a refusal comes from what the holder's handle does not
         // share.
         CFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
         DWORD written = 0;
         return file && ::WriteFile(file.Get(), "X", 1, &written, nullptr) && written == 1;
     }},
    {"truncate",
     [](const std::wstring& path, const std::wstring&) {
         CFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
         // Opening with TRUNCATE_EXISTING already empties the file, so a valid handle alone counts
         // as success.
         return file.IsValid();
     }},
    {"delete",
     [](const std::wstring& path, const std::wstring&) { return ::DeleteFileW(path.c_str()) != 0; }},
    {"delete on close",
     [](const std::wstring& path, const std::wstring&) {
         CFileHandle file(::CreateFileW(path.c_str(), DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
         // A handle opened this way deletes the file when it closes, at the end of this lambda, so
         // getting one is already a success.
         return file.IsValid();
     }},
    {"rename away",
     [](const std::wstring& path, const std::wstring&) {
         return ::MoveFileExW(path.c_str(), (path + L".moved").c_str(), 0) != 0;
     }},
    {"move another file over it",
     [](const std::wstring& path, const std::wstring& other) {
         return ::MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
     }},
    {"copy another file over it",
     [](const std::wstring& path, const std::wstring& other) {
         return ::CopyFileW(other.c_str(), path.c_str(), FALSE) != 0;
     }},
    {"replace it", [](const std::wstring& path, const std::wstring& other) {
         return ::ReplaceFileW(path.c_str(), other.c_str(), nullptr, 0, nullptr, nullptr) != 0;
     }}};

TEST(HoldAndDigest, TheCheckedFileCannotBeSwappedWhileHeld)
{
    ScratchFolder scratch(L"held");
    const std::wstring path = scratch / L"Kestrunequellstone.exe";
    const std::wstring other = scratch / L"other.exe";
    WriteAll(path, "a");
    const std::vector<unsigned char> checked = ReadAll(path);

    std::optional<HeldDigest> held = HoldAndDigest(path);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->digest, L"0cc175b9c0f1b6a831c399e269772661");
    for (const SwapAttempt& a : kSwapAttempts) {
        // Written anew for each attempt, because a move or replace that succeeded would use the
        // file up and later attempts would fail merely for want of a source.
        WriteAll(other, "other bytes");
        EXPECT_FALSE(a.attempt(path, other)) << a.name << " succeeded while the file was held";
        EXPECT_EQ(ReadAll(path), checked) << "after " << a.name;
        EXPECT_FALSE(Exists(path + L".moved")) << a.name;
    }
    // Another process fares no better.
    {
        FileHolder writer(path, L"write");
        EXPECT_FALSE(writer.IsReady()) << "another process opened the held file for writing";
    }

    // Let go, the file is an ordinary file again.
    held.reset();
    // The same move that was refused in the loop must now work, which shows that resetting the
    // optional closes the handle.
    WriteAll(other, "other bytes");
    EXPECT_TRUE(::MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        << "the handle stayed open, error " << ::GetLastError();
}

TEST(HoldAndDigest, AHeldProgramCanStillBeStartedAndCopied)
{
    // What the hold is for: the start and the install copy open the file by
    // path while it is held, and must get it.
    ScratchFolder scratch(L"held");
    const std::wstring exe = scratch / L"record_command_line.exe";
    ASSERT_TRUE(::CopyFileW((ModuleFolder() + L"\\record_command_line.exe").c_str(), exe.c_str(), FALSE));
    std::optional<HeldDigest> held = HoldAndDigest(exe);
    ASSERT_TRUE(held);
    // The original, digested by path without a hold, must give the same value as its held copy.
    EXPECT_EQ(held->digest, ReadExecutableDigest(ModuleFolder() + L"\\record_command_line.exe"));

    EXPECT_NE(RunProgram(exe, L"Norvale1.0 StartTempPathFile \"C:\\x.exe\""), 0u);
    // The recorder writes its log beside its own executable, so the log's appearance proves that
    // the held copy itself ran.
    EXPECT_TRUE(WaitForFile(exe + L".log")) << "the held program did not run";
    const std::wstring copy = scratch / L"installed.exe";
    EXPECT_TRUE(::CopyFileW(exe.c_str(), copy.c_str(), FALSE)) << "error " << ::GetLastError();
    EXPECT_EQ(ReadAll(copy), ReadAll(exe));
}

TEST(HoldAndDigest, AFileOpenForWritingElsewhereIsNotChecked)
{
    ScratchFolder scratch(L"held");
    const std::wstring path = scratch / L"Kestrunequellstone.exe";
    WriteAll(path, "a");
    FileHolder writer(path, L"write");
    // The message is evaluated only when the assertion fails, so on the passing path Release is
    // not called here and the writer still has the file open below.
    ASSERT_TRUE(writer.IsReady()) << "holder exit code " << writer.Release();
    // Its bytes may still change: no digest, and nothing held.
    EXPECT_FALSE(HoldAndDigest(path));
    EXPECT_FALSE(HoldAndDigest(scratch / L"missing.exe"));
}

TEST(ReadManifest, FillsTheLinksAndVersionCutAt259Characters)
{
    ScratchFolder scratch(L"manifest");
    const std::wstring manifest = scratch / L"version.txt";
    // 300 characters, long enough to be cut: 259 are left, which with a terminating null fill a
    // buffer of MAX_PATH (260).
    const std::string longValue(300, 'v');
    WriteAll(manifest, "[update]\r\n"
                       "exever=0CC175B9C0F1B6A831C399E269772661\r\n"
                       "exeurl=http://127.0.0.1/files/Tarnwick.exe\r\n"
                       "loginweb=http://127.0.0.1/login.html\r\n"
                       "offweb=http://127.0.0.1/official\r\n"
                       "chaweb=http://127.0.0.1/recharge\r\n"
                       "cusweb=http://127.0.0.1/service\r\n"
                       "bbsweb=" +
                           longValue + "\r\n");
    Manifest values = LimitLinks(ReadManifest(manifest));
    // The version keeps the capitals of the manifest; reading does not fold its case.
    EXPECT_EQ(values.version, L"0CC175B9C0F1B6A831C399E269772661");
    EXPECT_EQ(values.executableUrl, L"http://127.0.0.1/files/Tarnwick.exe");
    EXPECT_EQ(values.loginPage, L"http://127.0.0.1/login.html");
    EXPECT_EQ(values.officialSite, L"http://127.0.0.1/official");
    EXPECT_EQ(values.rechargePage, L"http://127.0.0.1/recharge");
    EXPECT_EQ(values.customerService, L"http://127.0.0.1/service");
    EXPECT_EQ(values.forum, std::wstring(259, L'v')); // cut
    EXPECT_EQ(values.noticePage, L"");                // missing key

    // No manifest at all: every value empty.
    values = LimitLinks(ReadManifest(scratch / L"missing.txt"));
    EXPECT_EQ(values.version, L"");
    EXPECT_EQ(values.executableUrl, L"");
    EXPECT_EQ(values.loginPage, L"");
}

} // namespace
