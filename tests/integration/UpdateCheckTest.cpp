#include <windows.h>

#include <gtest/gtest.h>

#include "app/TarnwickApp.h"
#include "app/Paths.h"
#include "resource.h"
#include "update/MD5Checksum.h"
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

TEST(IsUpdateNeeded, DecidesByTheDigestOfTheExecutable)
{
    ScratchFolder scratch(L"update");
    const std::wstring exe = scratch / L"Tarnwick.exe";
    WriteAll(exe, "a");
    const std::wstring digest = L"0cc175b9c0f1b6a831c399e269772661"; // md5("a")
    struct Case {
        std::wstring exever;
        bool needed;
    };
    const Case cases[] = {
        {digest, false},
        {L"0CC175B9C0F1B6A831C399E269772661", false},
        {L"", false},
        {L"0cc175b9c0f1b6a831c399e269772662", true},
    };
    for (const Case& c : cases) {
        ::DeleteFileW(TempMoviePath().c_str());
        EXPECT_EQ(IsUpdateNeeded(c.exever, exe), c.needed) << Narrow(c.exever);
        EXPECT_EQ(Exists(TempMoviePath()), c.needed) << "progress movie for " << Narrow(c.exever);
    }
    ::DeleteFileW(TempMoviePath().c_str());
}

TEST(IsUpdateNeeded, AnUnreadableExecutableGetsNoUpdateOffer)
{
    ::DeleteFileW(TempMoviePath().c_str());
    EXPECT_FALSE(IsUpdateNeeded(L"0cc175b9c0f1b6a831c399e269772662", L"C:\\no\\such\\Tarnwick.exe"));
    EXPECT_FALSE(Exists(TempMoviePath()));
}

TEST(LoadManifest, FillsTheLinkTableAndVersion)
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
                       "bbsweb=" + longValue + "\r\n");
    LoadManifest(manifest);
    EXPECT_EQ(theApp.m_strExeVersion, L"0CC175B9C0F1B6A831C399E269772661");
    EXPECT_STREQ(theApp.m_pszExeUrl.get(), L"http://127.0.0.1/files/Tarnwick.exe");
    EXPECT_STREQ(theApp.m_pszLoginWeb.get(), L"http://127.0.0.1/login.html");
    EXPECT_STREQ(theApp.m_pszOffWeb.get(), L"http://127.0.0.1/official");
    EXPECT_STREQ(theApp.m_pszChaWeb.get(), L"http://127.0.0.1/recharge");
    EXPECT_STREQ(theApp.m_pszCusWeb.get(), L"http://127.0.0.1/service");
    EXPECT_EQ(std::wstring(theApp.m_pszBbsWeb.get()), std::wstring(259, L'v')); // cut at the buffer
    EXPECT_STREQ(theApp.m_pszNoticeWeb.get(), L"");                             // missing key

    // No manifest at all: every value empty.
    LoadManifest(scratch / L"missing.txt");
    EXPECT_EQ(theApp.m_strExeVersion, L"");
    EXPECT_STREQ(theApp.m_pszExeUrl.get(), L"");
    EXPECT_STREQ(theApp.m_pszLoginWeb.get(), L"");
}

} // namespace
