#include <windows.h>

#include <gtest/gtest.h>

#include "app/StartupCheck.h"
#include "base/Paths.h"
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
    return std::wstring(folder) + L"ProgressBar.swf";
}

std::vector<unsigned char> ResourceBytes()
{
    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_PROGRESS_MOVIE), L"FLASH");
    if (!resource)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(::LockResource(::LoadResource(nullptr, resource)));
    return std::vector<unsigned char>(bytes, bytes + ::SizeofResource(nullptr, resource));
}

TEST(ProgressMovie, ExtractWritesExactlyTheResourceBytes)
{
    const std::vector<unsigned char> expected = ResourceBytes();
    ASSERT_GT(expected.size(), 8u);
    EXPECT_EQ(std::string(expected.begin(), expected.begin() + 3), "CWS");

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
    const DWORD had = ::GetEnvironmentVariableW(L"TMP", saved, MAX_PATH);
    const std::wstring longTemp = L"C:\\" + std::wstring(300, L't');
    ::SetEnvironmentVariableW(L"TMP", longTemp.c_str());
    ::DeleteFileW(L"ProgressBar.swf");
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
    EXPECT_EQ(ReadExecutableDigest(exe), std::optional<std::wstring>(L"0cc175b9c0f1b6a831c399e269772661"));
    EXPECT_EQ(ReadExecutableDigest(L"C:\\no\\such\\Tarnwick.exe"), std::nullopt);
}

TEST(ReadManifest, FillsTheLinksAndVersionCutAt259Characters)
{
    ScratchFolder scratch(L"manifest");
    const std::wstring manifest = scratch / L"version.txt";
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
