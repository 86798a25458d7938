#include <gtest/gtest.h>

#include "base/PathText.h"
#include "base/RandomQuery.h"
#include "update/ManifestRules.h"
#include "update/StartDecision.h"
#include "base/RelaunchCommandLine.h"

namespace {

TEST(RelaunchCommandLine, FiveVerbs)
{
    const std::wstring path = L"C:\\Program Files\\Strathvane\\Tarnwick.exe";
    EXPECT_EQ(BuildRelaunchCommandLine(RelaunchVerb::StartNewVersion, path),
              L"Norvale1.0 StartNewVersion \"C:\\Program Files\\Strathvane\\Tarnwick.exe\"");
    EXPECT_EQ(BuildRelaunchCommandLine(RelaunchVerb::ReStart, path),
              L"Norvale1.0 ReStart \"C:\\Program Files\\Strathvane\\Tarnwick.exe\"");
    EXPECT_EQ(BuildRelaunchCommandLine(RelaunchVerb::Refresh, path),
              L"Norvale1.0 refresh \"C:\\Program Files\\Strathvane\\Tarnwick.exe\"");
    EXPECT_EQ(BuildRelaunchCommandLine(RelaunchVerb::ExitGameToLogin, path),
              L"Norvale1.0 ExitGameToLogin \"C:\\Program Files\\Strathvane\\Tarnwick.exe\"");
    EXPECT_EQ(BuildRelaunchCommandLine(RelaunchVerb::StartTempPathFile, path),
              L"Norvale1.0 StartTempPathFile \"C:\\Program Files\\Strathvane\\Tarnwick.exe\"");
}

TEST(RelaunchCommandLine, StartKindByItemCountAndFolder)
{
    const std::wstring data = L"C:\\users\\a\\AppData\\Roaming\\Ostrabyte\\quellstone\\Kestrune\\";
    struct Case {
        std::size_t items;
        std::wstring folder;
        StartKind expected;
    };
    const Case cases[] = {
        {0, data, StartKind::PlainStart},
        {1, data, StartKind::PlainStart},
        {1, L"C:\\Games\\", StartKind::PlainStart},
        {2, data, StartKind::RelaunchAndInstall},
        {2, L"C:\\Games\\", StartKind::Relaunch},
        {3, data, StartKind::RelaunchAndInstall},
        {5, data, StartKind::RelaunchAndInstall},
        {3, L"C:\\Games\\", StartKind::Relaunch},
        // Exact comparison: a difference in case is another folder.
        {3, L"C:\\USERS\\a\\AppData\\Roaming\\Ostrabyte\\quellstone\\Kestrune\\", StartKind::Relaunch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyStart(c.items, c.folder, data), c.expected)
            << c.items << " items from " << std::string(c.folder.begin(), c.folder.end());
}

TEST(RelaunchCommandLine, CopyTargetIsThirdItemOrInstalledPath)
{
    const std::wstring installed = L"C:\\Games\\Tarnwick.exe";
    EXPECT_EQ(ChooseCopyTarget({L"Norvale1.0", L"ReStart"}, installed), installed);
    EXPECT_EQ(ChooseCopyTarget({L"Norvale1.0", L"ReStart"}, L""), L"");
    EXPECT_EQ(ChooseCopyTarget({L"Norvale1.0", L"StartTempPathFile", L"D:\\old\\T.exe"}, installed),
              L"D:\\old\\T.exe");
    EXPECT_EQ(ChooseCopyTarget({L"a", L"b", L"D:\\x.exe", L"extra", L"more"}, installed), L"D:\\x.exe");
}

TEST(ManifestRules, Address)
{
    EXPECT_EQ(BuildManifestAddress(L"https://u.example/updates/quellstone/", L"Kestrune"),
              L"https://u.example/updates/quellstone/Kestrune/version.txt");
}

TEST(ManifestRules, DigestComparison)
{
    const std::wstring digest = L"0cc175b9c0f1b6a831c399e269772661";
    // The two rules for an empty version: at start it offers no update; at
    // the hand-over (SameDigest alone, with the caller's empty check) it is
    // no match for any digest.
    struct Case {
        std::wstring exever;
        bool differs; // at start
        bool same;    // the plain comparison
    };
    const Case cases[] = {
        {L"", false, false},
        {digest, false, true},
        {L"0CC175B9C0F1B6A831C399E269772661", false, true},
        {L"0cc175b9c0f1b6a831c399e269772662", true, false}, // one character
        {L"0cc175b9c0f1b6a831c399e26977266", true, false},  // one short
        {L"0cc175b9c0f1b6a831c399e2697726611", true, false},
        {L"not a digest", true, false},
    };
    for (const Case& c : cases) {
        const std::string shown(c.exever.begin(), c.exever.end());
        EXPECT_EQ(DigestDiffers(c.exever, digest), c.differs) << shown;
        EXPECT_EQ(SameDigest(c.exever, digest), c.same) << shown;
        EXPECT_EQ(SameDigest(digest, c.exever), c.same) << shown;
    }
}

TEST(StartDecision, ByCommandLineShapeFolderAndDigest)
{
    const std::wstring data = L"C:\\users\\a\\AppData\\Roaming\\Ostrabyte\\quellstone\\Kestrune\\";
    const std::wstring games = L"C:\\Games\\";
    const std::wstring digest = L"0cc175b9c0f1b6a831c399e269772661";
    const std::wstring other = L"0cc175b9c0f1b6a831c399e269772662";
    const std::wstring target = L"C:\\Games\\Tarnwick.exe";
    struct Case {
        const char* name;
        std::size_t items;
        std::wstring folder;
        std::wstring exever;
        std::optional<std::wstring> digest;
        StartAction action;
    };
    const Case cases[] = {
        {"current version", 1, games, digest, digest, StartAction::ShowLogin},
        {"no version", 1, games, L"", digest, StartAction::ShowLogin},
        {"other version", 1, games, other, digest, StartAction::OfferUpdate},
        {"unreadable executable", 1, games, other, std::nullopt, StartAction::ShowLogin},
        {"plain start in the data folder", 1, data, other, digest, StartAction::OfferUpdate},
        {"relaunch, other version", 3, games, other, std::nullopt, StartAction::ShowLogin},
        {"relaunch from the data folder", 3, data, other, std::nullopt, StartAction::InstallOverTarget},
        {"one extra item from the data folder", 2, data, L"", std::nullopt, StartAction::InstallOverTarget},
    };
    for (const Case& c : cases) {
        const StartDecision decision = DecideStart({c.items, c.folder, data, target, c.exever, c.digest});
        EXPECT_EQ(decision.action, c.action) << c.name;
        EXPECT_EQ(decision.installTarget, c.action == StartAction::InstallOverTarget ? target : L"")
            << c.name;
    }
}

TEST(ManifestRules, UsableVersionOfAFreshManifest)
{
    EXPECT_TRUE(IsUsableManifestVersion(L""));
    EXPECT_TRUE(IsUsableManifestVersion(L"0cc175b9c0f1b6a831c399e269772661"));
    EXPECT_TRUE(IsUsableManifestVersion(L"0CC175B9C0F1B6A831C399E269772661"));
    EXPECT_FALSE(IsUsableManifestVersion(L"0cc175b9c0f1"));                      // cut short
    EXPECT_FALSE(IsUsableManifestVersion(L"0cc175b9c0f1b6a831c399e2697726610")); // one too many
    EXPECT_FALSE(IsUsableManifestVersion(L"<html><body>404</body></html>xxxx"));
}

TEST(PathText, UncRootLength)
{
    EXPECT_EQ(UncRootLength(L"\\\\server\\share\\Ostrabyte\\"), 15u);
    EXPECT_EQ(UncRootLength(L"\\\\server\\share"), 14u);
    EXPECT_EQ(UncRootLength(L"\\\\server"), 8u);
    EXPECT_EQ(UncRootLength(L"\\\\?\\C:\\x\\"), 7u);
    EXPECT_EQ(UncRootLength(L"C:\\x\\"), 0u);
    EXPECT_EQ(UncRootLength(L"\\Ostrabyte\\"), 0u);
}

TEST(PathText, FolderOfPath)
{
    EXPECT_EQ(FolderOfPath(L"C:\\Games\\Tarnwick.exe"), L"C:\\Games\\");
    EXPECT_EQ(FolderOfPath(L"C:\\Tarnwick.exe"), L"C:\\");
    EXPECT_EQ(FolderOfPath(L"Tarnwick.exe"), L"\\");
}

TEST(PathText, DataFolderPath)
{
    EXPECT_EQ(BuildDataFolderPath(L"D:\\Users\\A\\AppData\\Roaming"),
              L"D:\\Users\\A\\AppData\\Roaming\\Ostrabyte\\quellstone\\Kestrune\\");
    // The lookup failed: only the tail, starting with a backslash.
    EXPECT_EQ(BuildDataFolderPath(L""), L"\\Ostrabyte\\quellstone\\Kestrune\\");

    const std::wstring tail = L"\\Ostrabyte\\quellstone\\Kestrune\\";
    const std::wstring fits(kMaxPathChars - tail.size(), L'a');
    EXPECT_EQ(BuildDataFolderPath(fits), fits + tail);
    EXPECT_EQ(BuildDataFolderPath(fits + L"a"), tail); // never cut short
}

TEST(RandomQuery, FormatAndRange)
{
    for (int i = 0; i < 3; ++i) {
        const std::wstring query = MakeRandomQuery(L"?");
        ASSERT_EQ(query.rfind(L"?rand=", 0), 0u) << std::string(query.begin(), query.end());
        const std::wstring digits = query.substr(6);
        ASSERT_GE(digits.size(), 1u);
        ASSERT_LE(digits.size(), 4u);
        EXPECT_TRUE(digits == L"0" || digits[0] != L'0'); // no leading zeros
        for (wchar_t c : digits)
            EXPECT_TRUE(c >= L'0' && c <= L'9');
    }
    // Reseeded from the clock in whole seconds: two calls in a row agree
    // unless a second boundary falls between them.
    const std::wstring a = MakeRandomQuery(L"");
    const std::wstring b = MakeRandomQuery(L"");
    const std::wstring c = MakeRandomQuery(L"");
    EXPECT_TRUE(a == b || b == c);
}

} // namespace
