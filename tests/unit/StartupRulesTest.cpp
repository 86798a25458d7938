/*
 * Pins the rules that decide what a start of the program does, using plain values for paths,
 * digests and manifest text. The number of command line items and the folder the program runs from
 * tell a plain start from a relaunch, and the digest is then held against the version in the
 * manifest. DecideStart takes these facts together and returns an action with an install target,
 * which DescribeStartDecision turns into a log text. The path rules supply the folders that are
 * compared, so their trailing backslashes matter. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "base/PathText.h"
#include "base/RandomQuery.h"
#include "update/ManifestRules.h"
#include "update/StartDecision.h"
#include "base/RelaunchCommandLine.h"

namespace {

// The line is a fixed first item, the verb and the quoted path. The quotes keep a path with spaces
// in one item, so that it is the third item, where ChooseCopyTarget looks for it.
TEST(RelaunchCommandLine, FiveVerbs)
{
    const std::wstring path = L"C:\\Program Files\\Strathvane\\Tarnwick.exe";
    EXPECT_EQ(BuildRelaunchCommandLine(RelaunchVerb::StartNewVersion, path),
              L"Norvale1.0 StartNewVersion \"C:\\Program Files\\Strathvane\\Tarnwick.exe\"");
    EXPECT_EQ(BuildRelaunchCommandLine(RelaunchVerb::ReStart, path),
              L"Norvale1.0 ReStart \"C:\\Program Files\\Strathvane\\Tarnwick.exe\"");
    // This verb is written in lower case, unlike its enumerator; the others are spelled as their
    // enumerators are.
    EXPECT_EQ(BuildRelaunchCommandLine(RelaunchVerb::Refresh, path),
              L"Norvale1.0 refresh \"C:\\Program Files\\Strathvane\\Tarnwick.exe\"");
    EXPECT_EQ(BuildRelaunchCommandLine(RelaunchVerb::ExitGameToLogin, path),
              L"Norvale1.0 ExitGameToLogin \"C:\\Program Files\\Strathvane\\Tarnwick.exe\"");
    EXPECT_EQ(BuildRelaunchCommandLine(RelaunchVerb::StartTempPathFile, path),
              L"Norvale1.0 StartTempPathFile \"C:\\Program Files\\Strathvane\\Tarnwick.exe\"");
}

// Below two items the folder plays no part. From two items on, the data folder means a copy that
// is to install itself, and another folder means a plain relaunch; further items change nothing.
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

// Only the third item counts. With fewer items the installed path is used, and if that is empty
// too the result is empty, so a caller has to expect an empty target.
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
    // The base address already ends in a slash and none is added to it; the rule adds only the
    // name and the file.
    EXPECT_EQ(BuildManifestAddress(L"https://u.example/updates/quellstone/", L"Kestrune"),
              L"https://u.example/updates/quellstone/Kestrune/version.txt");
}

// Both comparisons ignore the case of the letters. DigestDiffers and SameDigest are not opposites:
// for an empty version both are false, so one cannot be replaced by the negation of the other.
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
        // Asked both ways round, since the order of the arguments must not matter, even when one
        // of them is empty or shorter.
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
    // Names for the bare bools in the table, so that a row shows where its manifest came from.
    constexpr bool fetched = true;
    constexpr bool earlierCopy = false; // the manifest an earlier start left
    struct Case {
        const char* name;
        std::size_t items;
        std::wstring folder;
        std::wstring exever;
        // Without a value, the executable could not be read. That ends in the login on a plain
        // start but refuses the install for a copy.
        std::optional<std::wstring> digest;
        bool manifestFetched;
        StartAction action;
    };
    // The rows fall into three groups. A plain start offers an update when the digests differ,
    // even with an earlier manifest. A relaunch outside the data folder goes to the login whatever
    // the digest. A copy in the data folder installs only if the manifest was fetched, names a
    // version and matches the digest; failing one of these, it is refused.
    const Case cases[] = {
        {"current version", 1, games, digest, digest, fetched, StartAction::ShowLogin},
        {"no version", 1, games, L"", digest, fetched, StartAction::ShowLogin},
        {"other version", 1, games, other, digest, fetched, StartAction::OfferUpdate},
        {"other version in an earlier copy", 1, games, other, digest, earlierCopy, StartAction::OfferUpdate},
        {"unreadable executable", 1, games, other, std::nullopt, fetched, StartAction::ShowLogin},
        {"plain start in the data folder", 1, data, other, digest, fetched, StartAction::OfferUpdate},
        {"relaunch, other version", 3, games, other, std::nullopt, fetched, StartAction::ShowLogin},
        // The copy in the data folder installs itself only as the fetched version.
        {"copy of the fetched version", 3, data, digest, digest, fetched, StartAction::InstallOverTarget},
        {"copy, version in other capitals", 3, data, L"0CC175B9C0F1B6A831C399E269772661", digest, fetched,
         StartAction::InstallOverTarget},
        {"one extra item, fetched version", 2, data, digest, digest, fetched, StartAction::InstallOverTarget},
        {"copy of another version", 3, data, other, digest, fetched, StartAction::RefuseInstall},
        {"one extra item, another version", 2, data, other, digest, fetched, StartAction::RefuseInstall},
        {"copy unreadable", 3, data, digest, std::nullopt, fetched, StartAction::RefuseInstall},
        {"manifest without a version", 3, data, L"", digest, fetched, StartAction::RefuseInstall},
        {"only an earlier manifest", 3, data, digest, digest, earlierCopy, StartAction::RefuseInstall},
    };
    for (const Case& c : cases) {
        // The facts are filled by position, and several neighbours are strings: the running folder
        // comes first, then the data folder, then the target. Swapping two of them would still
        // compile.
        const StartDecision decision =
            DecideStart({c.items, c.folder, data, target, c.exever, c.digest, c.manifestFetched});
        EXPECT_EQ(decision.action, c.action) << c.name;
        // The target is set only together with InstallOverTarget, so another action cannot carry a
        // path to write to.
        EXPECT_EQ(decision.installTarget, c.action == StartAction::InstallOverTarget ? target : L"")
            << c.name;
    }
}

TEST(StartDecision, WithoutADataFolderOnlyTheLogin)
{
    // No per-user folder: nothing was fetched, and a copy never counts as
    // being in the data folder, wherever it runs from (an empty folder
    // would otherwise match nothing, or, resolved, the current folder).
    const std::wstring digest = L"0cc175b9c0f1b6a831c399e269772661";
    const std::wstring other = L"0cc175b9c0f1b6a831c399e269772662";
    for (const std::size_t items : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        for (const wchar_t* folder : {L"C:\\Games\\", L"\\", L""}) {
            // The digest differs from the manifest's version and the manifest counts as fetched,
            // which with a data folder would offer an update for one item. The last folder in the
            // list equals the empty data folder, so comparing the two strings alone would take it
            // for a copy.
            const StartFacts facts{items, folder, L"", L"C:\\Games\\Tarnwick.exe", other, digest, true};
            const StartDecision decision = DecideStart(facts);
            EXPECT_EQ(decision.action, StartAction::ShowLogin) << items << " items";
            EXPECT_TRUE(decision.installTarget.empty());
        }
    }
}

TEST(StartDecision, ARefusedInstallSaysWhyWithoutPaths)
{
    const std::wstring data = L"C:\\users\\a\\AppData\\Roaming\\Ostrabyte\\quellstone\\Kestrune\\";
    const std::wstring digest = L"0cc175b9c0f1b6a831c399e269772661";
    const std::wstring other = L"0cc175b9c0f1b6a831c399e269772662";
    struct Case {
        std::wstring exever;
        std::optional<std::wstring> digest;
        bool fetched;
        std::wstring text;
    };
    // Each row breaks one condition and keeps the others intact, so the text must name exactly
    // that reason. Digests may appear in it; the folder and the target from the facts may not.
    const Case cases[] = {
        {other, digest, true,
         L"decision: no install, the copy's digest " + digest + L" differs from the manifest's " + other},
        {digest, std::nullopt, true, L"decision: no install, the copy could not be read for its digest"},
        {L"", digest, true, L"decision: no install, the manifest names no version"},
        {digest, digest, false, L"decision: no install, no manifest was fetched to check the copy against"},
    };
    for (const Case& c : cases) {
        const StartFacts facts{3, data, data, L"C:\\Games\\Tarnwick.exe", c.exever, c.digest, c.fetched};
        const StartDecision decision = DecideStart(facts);
        // The texts below explain a refusal, so another action makes the comparison pointless and
        // ends the test.
        ASSERT_EQ(decision.action, StartAction::RefuseInstall);
        EXPECT_EQ(DescribeStartDecision(facts, decision), c.text);
    }
}

// An empty version is usable and simply offers no update. Otherwise the text must be 32
// hexadecimal digits in either case, which keeps a cut reply or an error page from passing as a
// version.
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

// The folder keeps its trailing backslash, the form in which StartDecision compares folders. A
// bare file name gives a lone backslash, not an empty text.
TEST(PathText, FolderOfPath)
{
    EXPECT_EQ(FolderOfPath(L"C:\\Games\\Tarnwick.exe"), L"C:\\Games\\");
    EXPECT_EQ(FolderOfPath(L"C:\\Tarnwick.exe"), L"C:\\");
    EXPECT_EQ(FolderOfPath(L"Tarnwick.exe"), L"\\");
}

// Takes what follows the last backslash: the whole text if there is none, nothing if the path ends
// in one.
TEST(PathText, FileNameOfPath)
{
    EXPECT_EQ(FileNameOfPath(L"C:\\Games\\Tarnwick.exe"), L"Tarnwick.exe");
    EXPECT_EQ(FileNameOfPath(L"\\\\server\\share\\My Client.exe"), L"My Client.exe");
    EXPECT_EQ(FileNameOfPath(L"Tarnwick.exe"), L"Tarnwick.exe");
    EXPECT_EQ(FileNameOfPath(L"C:\\Games\\"), L"");
    EXPECT_EQ(FileNameOfPath(L""), L"");
}

TEST(PathText, DataFolderPath)
{
    const std::wstring tail = L"\\Ostrabyte\\quellstone\\Kestrune\\";
    // The 3 stands for the "C:\" put in front, so drive, filler and tail add up to exactly
    // kMaxPathChars. The refused case below has one character more.
    const std::wstring fits(kMaxPathChars - tail.size() - 3, L'a');
    struct Case {
        std::wstring appData;
        std::wstring expected;
    };
    // "D:" is accepted although IsFullPath turns down a bare "C:", because the tail starts with a
    // backslash and the joined path is full. "C:Users\A" stays relative to the drive's current
    // folder even after joining.
    const Case cases[] = {
        {L"D:\\Users\\A\\AppData\\Roaming", L"D:\\Users\\A\\AppData\\Roaming" + tail},
        {L"\\\\server\\profiles\\A", L"\\\\server\\profiles\\A" + tail},
        {L"C:\\" + fits, L"C:\\" + fits + tail}, // exactly the longest path
        {L"D:", L"D:" + tail},                   // a profile folder at the root of a drive
        // No folder of this user's: no data folder at all, never one shared
        // by every user of the drive or one cut short.
        {L"", L""},
        {L"C:\\" + fits + L"a", L""},
        {L"\\Users\\A", L""}, // the root of whatever drive is current
        {L"C:Users\\A", L""}, // the current folder of drive C:
        {L"Users\\A", L""},   // the current folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildDataFolderPath(c.appData), c.expected)
            << std::string(c.appData.begin(), c.appData.end());
}

TEST(PathText, FullPaths)
{
    for (const wchar_t* path : {L"C:\\", L"c:\\x", L"Z:\\a\\b", L"\\\\server\\share", L"\\\\?\\C:\\x"})
        EXPECT_TRUE(IsFullPath(path)) << std::wstring(path).size();
    // A full path needs a drive letter, colon and backslash, or two backslashes with something
    // after them. A digit is no drive letter. The failure message gives the length, which tells
    // most of these texts apart.
    for (const wchar_t* path : {L"", L"C:", L"C:x", L"\\x", L"\\", L"\\\\", L"x\\y", L"1:\\x"})
        EXPECT_FALSE(IsFullPath(path)) << std::wstring(path).size();
}

TEST(RandomQuery, FormatAndRange)
{
    for (int i = 0; i < 3; ++i) {
        const std::wstring query = MakeRandomQuery(L"?");
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix. Its six characters are skipped below.
        ASSERT_EQ(query.rfind(L"?rand=", 0), 0u) << std::string(query.begin(), query.end());
        const std::wstring digits = query.substr(6);
        ASSERT_GE(digits.size(), 1u);
        // With at most four digits and no leading zeros, the number lies between 0 and 9999.
        ASSERT_LE(digits.size(), 4u);
        EXPECT_TRUE(digits == L"0" || digits[0] != L'0'); // no leading zeros
        for (wchar_t c : digits)
            EXPECT_TRUE(c >= L'0' && c <= L'9');
    }
    // Reseeded from the clock in whole seconds: two calls in a row agree
    // unless a second boundary falls between them.
    const std::wstring a = MakeRandomQuery(L"");
    const std::wstring b = MakeRandomQuery(L"");
    // The third call allows for the clock ticking over: one second boundary can separate a from b
    // or b from c, but not both, so one pair still agrees.
    const std::wstring c = MakeRandomQuery(L"");
    EXPECT_TRUE(a == b || b == c);
}

} // namespace
