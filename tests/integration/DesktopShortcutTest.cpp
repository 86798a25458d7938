/*
 * Runs CreateDesktopShortcut against the real desktop folder and reads the resulting link back
 * through the shell's COM objects. The fixture starts COM, which ReadLink depends on, and deletes
 * the link before and after each test, so a link found afterwards was written by that test. The
 * tests expect 1 when a link is written and 0 when the executable's folder rules one out.
 */
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "app/DesktopShortcut.h"
#include "base/Paths.h"
#include "base/ComPtr.h"
#include "TestFolders.h"

using namespace testing_support;

namespace {

struct LinkContents {
    std::wstring target, workingFolder, description;
};

// Any failure on the way gives back empty strings, so a missing or broken link shows up as a
// failed comparison in the test.
LinkContents ReadLink(const std::wstring& path)
{
    LinkContents contents;
    ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  link.PutVoid())))
        return contents;
    ComPtr<IPersistFile> file;
    if (FAILED(link.As(IID_IPersistFile, file)) || FAILED(file->Load(path.c_str(), STGM_READ)))
        return contents;
    wchar_t buffer[MAX_PATH] = {};
    // SLGP_RAWPATH asks for the path as it is stored, with environment variables left unexpanded.
    link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH);
    contents.target = buffer;
    // Cleared before each call, so a call that writes nothing yields an empty string and not the
    // previous field.
    buffer[0] = 0;
    link->GetWorkingDirectory(buffer, MAX_PATH);
    contents.workingFolder = buffer;
    buffer[0] = 0;
    link->GetDescription(buffer, MAX_PATH);
    contents.description = buffer;
    return contents;
}

class DesktopShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::CoInitialize(nullptr);
        m_link = GetDesktopFolder() + L"\\KestruneStrathvane.lnk";
        ::DeleteFileW(m_link.c_str());
    }
    void TearDown() override
    {
        ::DeleteFileW(m_link.c_str());
        ::CoUninitialize();
    }

    std::wstring m_link;
};

TEST_F(DesktopShortcutTest, WrittenForAnExecutableElsewhereAndRewrittenEachTime)
{
    ScratchFolder games(L"games");
    const std::wstring first = games / L"Tarnwick.exe";
    WriteAll(first, "MZ");
    EXPECT_EQ(CreateDesktopShortcut(first), 1);
    LinkContents link = ReadLink(m_link);
    EXPECT_EQ(link.target, first);
    // The working folder keeps its trailing backslash.
    EXPECT_EQ(link.workingFolder, games.Path() + L"\\");
    EXPECT_EQ(link.description, L"Game Client");

    // The executable moved: the old link is replaced.
    ScratchFolder other(L"moved");
    const std::wstring second = other / L"Tarnwick.exe";
    WriteAll(second, "MZ");
    EXPECT_EQ(CreateDesktopShortcut(second), 1);
    EXPECT_EQ(ReadLink(m_link).target, second);
}

TEST_F(DesktopShortcutTest, NoneForAnExecutableOnTheDesktopOrInTheDataFolder)
{
    // Plain text instead of a real link: if the same bytes are there at the end, the file was
    // neither rewritten nor deleted.
    WriteAll(m_link, "existing");
    const std::wstring onDesktop = GetDesktopFolder() + L"\\Tarnwick.exe";
    EXPECT_EQ(CreateDesktopShortcut(onDesktop), 0);
    // No separator is added, since the data folder's path already ends in one, unlike the
    // desktop's.
    const std::wstring inData = GetDataFolder() + L"Kestrunequellstone.exe";
    EXPECT_EQ(CreateDesktopShortcut(inData), 0);
    const auto bytes = ReadAll(m_link);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "existing"); // left alone
}

TEST_F(DesktopShortcutTest, FolderComparisonIsCaseSensitive)
{
    // The same folder in other letters counts as another folder.
    std::wstring desktop = GetDesktopFolder();
    for (wchar_t& c : desktop)
        c = static_cast<wchar_t>(::towupper(c));
    // If the path had no lower-case letters, both spellings would be equal and the test would
    // prove nothing.
    ASSERT_NE(desktop, GetDesktopFolder());
    EXPECT_EQ(CreateDesktopShortcut(desktop + L"\\Tarnwick.exe"), 1);
    EXPECT_TRUE(Exists(m_link));
}

} // namespace
