// The cache cleaner's deletions on a real file system and the real URL
// cache under Wine: a planted application-data folder stands in for the
// user's, so that the prefix's own folders are never touched.
#include <windows.h>
#include <shlobj.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CacheTree.h"
#include "TestFolders.h"
#include "UnreachableAppData.h"
#include "base/PathText.h"
#include "base/SupportLog.h"
#include "cleaner/CacheFolders.h"
#include "cleaner/FolderTree.h"
#include "cleaner/UrlCache.h"

using namespace cache_tree;
using testing_support::Exists;
using testing_support::Narrow;
using testing_support::ScratchFolder;
using testing_support::UnreachableAppData;

namespace {

TEST(CacheFolders, FlashCacheDeletesBothTargetsAndNothingElse)
{
    ScratchFolder appData(L"appdata");
    PlantedTree::Plant(appData.Path());

    ClearFlashCache(appData.Path());

    EXPECT_FALSE(Exists(appData / PlantedTree::kSharedObjects));
    EXPECT_FALSE(Exists(appData / PlantedTree::kGameFolder))
        << "the game folder goes with the client's data folder";
    for (const std::wstring& file : PlantedTree::NeighbourFiles())
        EXPECT_TRUE(Exists(appData / file)) << Narrow(file);
    EXPECT_TRUE(IsFolder(appData / L"Macromedia\\Flash Player"));
    EXPECT_TRUE(IsFolder(appData / L"Ostrabyte"));
}

TEST(CacheFolders, TheSupportLogGoesWithTheGameFolderAndStaysGone)
{
    ScratchFolder appData(L"appdata");
    PlantedTree::Plant(appData.Path());
    const CSupportLogFile log(BuildDataFolderPath(appData.Path()));
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(log.Append(L"event " + std::to_wstring(n)));
    ASSERT_TRUE(Exists(log.LogPath()));

    ClearFlashCache(appData.Path());

    EXPECT_FALSE(Exists(log.LogPath()));
    EXPECT_FALSE(Exists(appData / PlantedTree::kGameFolder));
    // A later event of the same process does not bring the folder back.
    EXPECT_FALSE(log.Append(L"after the clean-up"));
    EXPECT_FALSE(Exists(appData / PlantedTree::kGameFolder));
}

TEST(CacheFolders, DeleteFolderTreeTellsWhetherTheFolderCouldBeListed)
{
    ScratchFolder scratch(L"tree");
    PlantFile(scratch / L"tree\\a\\b\\c.txt");
    PlantFile(scratch / L"tree\\d.txt");
    MakeFolders(scratch / L"tree\\empty");

    EXPECT_TRUE(DeleteFolderTree(scratch / L"tree"));
    EXPECT_FALSE(Exists(scratch / L"tree"));
    EXPECT_FALSE(DeleteFolderTree(scratch / L"tree")) << "a missing folder cannot be listed";
    EXPECT_FALSE(DeleteFolderTree(L"")) << "an empty path names no folder";
    EXPECT_TRUE(IsFolder(scratch.Path()));
}

TEST(CacheFolders, ReadOnlyFileStaysWithTheFoldersAboveIt)
{
    ScratchFolder appData(L"appdata");
    PlantedTree::Plant(appData.Path());
    const std::wstring locked = appData / L"Ostrabyte\\quellstone\\Kestrune\\locked.txt";
    PlantFile(locked);
    ASSERT_TRUE(::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));

    ClearFlashCache(appData.Path());

    EXPECT_TRUE(Exists(locked));
    EXPECT_TRUE(IsFolder(appData / L"Ostrabyte\\quellstone\\Kestrune"));
    EXPECT_TRUE(IsFolder(appData / PlantedTree::kGameFolder));
    EXPECT_FALSE(Exists(appData / L"Ostrabyte\\quellstone\\Kestrune\\version.txt"));
    EXPECT_FALSE(Exists(appData / L"Ostrabyte\\quellstone\\settings.ini"));
    EXPECT_FALSE(Exists(appData / PlantedTree::kSharedObjects));

    ::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Links inside the targets, and a target that is itself a link, all to
// folders outside both targets: nothing behind a link may go.
TEST(CacheFolders, LinksAreNeitherFollowedNorRemoved)
{
    ScratchFolder appData(L"appdata");
    PlantedTree::Plant(appData.Path());
    const std::wstring outside = appData / L"outside";
    MakeFolders(outside + L"\\empty");
    const std::vector<std::wstring> outsideFiles = {
        outside + L"\\full\\a.txt",
        outside + L"\\full\\inner\\b.txt",
        outside + L"\\shared\\site\\x.sol",
    };
    for (const std::wstring& file : outsideFiles)
        PlantFile(file);

    // The shared-objects folder itself is a link: plant it in place of the
    // real one.
    ScratchFolder::RemoveTree(appData / PlantedTree::kSharedObjects);
    struct Link {
        std::wstring link;
        std::wstring target;
    };
    const Link links[] = {
        {appData / L"Ostrabyte\\quellstone\\toEmpty", outside + L"\\empty"},
        {appData / L"Ostrabyte\\quellstone\\Kestrune\\toFull", outside + L"\\full"},
        {appData / PlantedTree::kSharedObjects, outside + L"\\shared"},
    };
    for (const Link& l : links) {
        const std::string problem = PlantLink(l.link, l.target);
        if (!problem.empty()) {
            RemoveTreeWithLinks(appData.Path());
            GTEST_SKIP() << "cannot plant a link: " << problem;
        }
        const DWORD attributes = ::GetFileAttributesW(l.link.c_str());
        EXPECT_EQ(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
                  DWORD{FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT})
            << "Wine lists a link to a folder as a reparse point: " << Narrow(l.link);
    }

    ClearFlashCache(appData.Path());
    EXPECT_FALSE(DeleteFolderTree(appData / PlantedTree::kSharedObjects)) << "a link is not listed";

    EXPECT_TRUE(IsFolder(outside + L"\\empty"));
    for (const std::wstring& file : outsideFiles)
        EXPECT_TRUE(Exists(file)) << Narrow(file);
    for (const Link& l : links)
        EXPECT_TRUE(Exists(l.link)) << Narrow(l.link);
    // The folders above a link stay; everything else in them goes.
    EXPECT_TRUE(IsFolder(appData / L"Ostrabyte\\quellstone\\Kestrune"));
    EXPECT_FALSE(Exists(appData / L"Ostrabyte\\quellstone\\Kestrune\\version.txt"));
    EXPECT_FALSE(Exists(appData / L"Ostrabyte\\quellstone\\settings.ini"));

    EXPECT_TRUE(RemoveTreeWithLinks(appData.Path()));
}

TEST(CacheFolders, UnknownOrMissingApplicationDataFolderDeletesNothing)
{
    // Without a root the targets would be "\Macromedia\..." and
    // "\Ostrabyte\quellstone" on the current drive, or the same names under
    // the current folder: plant both and make sure they stay.
    ScratchFolder current(L"current");
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(current.Path().c_str()));
    PlantedTree::Plant(current.Path());

    const std::wstring drive = current.Path().substr(0, 2);
    std::vector<std::wstring> driveFiles;
    for (const wchar_t* target : {PlantedTree::kSharedObjects, PlantedTree::kGameFolder}) {
        const std::wstring folder = drive + L"\\" + target;
        if (!Exists(folder)) { // never touch what was there before
            const std::wstring file = folder + L"\\cleaner-probe.txt";
            PlantFile(file);
            driveFiles.push_back(file);
        }
    }

    ClearFlashCache(L"");
    ClearFlashCache(current / L"missing");
    {
        // The cleaner's own lookup for a user without the folder.
        ScratchFolder scratch(L"noappdata");
        const UnreachableAppData unreachable(scratch);
        EXPECT_TRUE(unreachable.Active());
        EXPECT_EQ(GetAppDataFolder(), L"");
        ClearFlashCache(GetAppDataFolder());
    }

    ::SetCurrentDirectoryW(previous);
    for (const std::wstring& file : PlantedTree::TargetFiles())
        EXPECT_TRUE(Exists(current / file)) << Narrow(file);
    for (const std::wstring& file : driveFiles) {
        EXPECT_TRUE(Exists(file)) << Narrow(file);
        ::DeleteFileW(file.c_str());
    }
    for (const wchar_t* path : {L"\\Macromedia\\Flash Player\\#SharedObjects", L"\\Macromedia\\Flash Player",
                                L"\\Macromedia", L"\\Ostrabyte\\quellstone", L"\\Ostrabyte"})
        ::RemoveDirectoryW((drive + path).c_str()); // only when empty
    EXPECT_FALSE(Exists(current / L"missing"));
}

TEST(CacheFolders, AppDataFolderIsTheRoamingFolderWithoutTrailingBackslash)
{
    wchar_t expected[MAX_PATH] = {};
    ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, expected), S_OK);
    const std::wstring folder = GetAppDataFolder();
    EXPECT_EQ(folder, expected);
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), L'\\');
    EXPECT_TRUE(IsFolder(folder));
}

// --- URL cache --------------------------------------------------------------

struct CacheCase {
    const wchar_t* url;
    DWORD type;
    bool deleted;
};

// Entries that every URL cache test plants; the URLs are the test's own.
const CacheCase kCacheCases[] = {
    {L"http://127.0.0.1:47851/cleaner/page.html", NORMAL_CACHE_ENTRY, true},
    {L"http://www.ostrabyte.com/cleaner/logo.png", NORMAL_CACHE_ENTRY, true},
    {L"http://www.Ostrabyte.com/cleaner/Ostrabyte.swf", NORMAL_CACHE_ENTRY, true},
    {L"http://127.0.0.1:47851/cleaner/sticky.css", STICKY_CACHE_ENTRY, true},
    {L"Cookie:cleaner@www.Ostrabyte.com/", COOKIE_CACHE_ENTRY, true},
    {L"Cookie:cleaner@example.com/Ostrabyte/", COOKIE_CACHE_ENTRY, true},
    {L"Cookie:cleaner@www.example.com/", COOKIE_CACHE_ENTRY, false},
    {L"Cookie:cleaner@www.ostrabyte.com/", COOKIE_CACHE_ENTRY, false}, // the rule is case-sensitive
};
// One entry whose information does not fit a 4096-byte buffer.
const wchar_t* const kLargeEntryUrl = L"http://127.0.0.1:47851/cleaner/large.bin";

class UrlCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const CacheCase& c : kCacheCases)
            ASSERT_TRUE(PlantCacheEntry(c.url, c.type)) << Narrow(c.url);
        ASSERT_TRUE(PlantCacheEntry(kLargeEntryUrl, NORMAL_CACHE_ENTRY, 6000));
        for (const CacheCase& c : kCacheCases)
            ASSERT_TRUE(HasCacheEntry(c.url)) << "planted: " << Narrow(c.url);
        ASSERT_GT(CacheEntrySize(kLargeEntryUrl), 4096u);
    }
    void TearDown() override
    {
        for (const CacheCase& c : kCacheCases)
            ::DeleteUrlCacheEntryW(c.url);
        ::DeleteUrlCacheEntryW(kLargeEntryUrl);
    }
};

TEST_F(UrlCacheTest, BrowserCacheKeepsOnlyCookiesOfOthers)
{
    EXPECT_TRUE(ClearBrowserCache()) << "the enumeration reaches its end";
    for (const CacheCase& c : kCacheCases)
        EXPECT_EQ(HasCacheEntry(c.url), !c.deleted) << Narrow(c.url);
    EXPECT_FALSE(HasCacheEntry(kLargeEntryUrl)) << "the entry larger than the buffer is fetched again";
}

// A first buffer too small for any entry: every fetch, the first one (which
// opens the enumeration) included, is repeated with a larger buffer.
TEST_F(UrlCacheTest, EveryFetchCanGrowTheBuffer)
{
    EXPECT_TRUE(ClearUrlCache(16));
    for (const CacheCase& c : kCacheCases)
        EXPECT_EQ(HasCacheEntry(c.url), !c.deleted) << Narrow(c.url);
    EXPECT_FALSE(HasCacheEntry(kLargeEntryUrl));
}

} // namespace
