// The signed text and the strict readers of the signed values; the text is
// the publisher's to the byte (tools/manifest_signing.py asserts the same).
#include <gtest/gtest.h>

#include <string>

#include "update/ManifestSignature.h"
#include "update/StartDecision.h"

namespace {

TEST(ManifestSignature, TheSignedTextIsThePublishersToTheByte)
{
    // 32 times "ab" gives the 64 hex digits of a SHA-256. It is kept as a narrow string because
    // the expected text below is made of bytes; the manifest gets a widened copy, which works
    // character by character as the digits are ASCII.
    std::string sha;
    for (int i = 0; i < 32; ++i)
        sha += "ab";
    Manifest m;
    m.version = L"0123456789abcdef0123456789abcdef";
    m.executableUrl = L"https://update.example.net/x.exe";
    m.loginPage = L"https://www.example.net/login.html";
    m.executableSha256 = std::wstring(sha.begin(), sha.end());
    m.executableSize = L"12345";
    m.release = L"7";
    // Set to show that it stays out of the text: a signature cannot cover itself.
    m.signature = L"not part of the text";
    const std::wstring address = L"https://update.example.net/updates/quellstone/Kestrune/version.txt";
    // The order of the lines is fixed and each ends in a single \n, the last one included. Fields
    // left empty in the manifest, such as offweb, still get their line, so a value cannot be
    // dropped or moved to another key without changing the signed bytes.
    EXPECT_EQ(BuildSignedText(m, address),
              "Tarnwick signed manifest 2\n"
              "address=https://update.example.net/updates/quellstone/Kestrune/version.txt\n"
              "exever=0123456789abcdef0123456789abcdef\n"
              "exeurl=https://update.example.net/x.exe\n"
              "loginweb=https://www.example.net/login.html\n"
              "offweb=\nchaweb=\ncusweb=\nbbsweb=\nnoticeweb=\n"
              "exesha256=" +
                  sha + "\nexesize=12345\nrelease=7\n");
    // Text beyond ASCII goes in as UTF-8.
    m.loginPage = L"https://b\u00fccher.example/\U0001F600";
    // U+00FC becomes the two bytes C3 BC and U+1F600 the four bytes F0 9F 98 80. On Windows a
    // wchar_t has 16 bits, so the second is held as a surrogate pair that must be joined before
    // encoding. The literal is split after \xBC because the c that follows is a hex digit and
    // would be read as part of the escape.
    EXPECT_NE(BuildSignedText(m, address)
                  .find("loginweb=https://b\xC3\xBC"
                        "cher.example/\xF0\x9F\x98\x80\n"),
              std::string::npos);
    // The same values signed for another manifest's address are another text.
    EXPECT_NE(BuildSignedText(m, address),
              BuildSignedText(m, L"https://update.example.net/updates/quellstone/KestruneBeta/version.txt"));
}

TEST(ManifestSignature, OnlyExactlySixtyFourBytesOfBase64AreASignature)
{
    unsigned char raw[64];
    // 37 is odd, so the 64 values stay distinct after the cast cuts them to a byte; a swapped or
    // lost byte would show in the comparison.
    for (int i = 0; i < 64; ++i)
        raw[i] = static_cast<unsigned char>(i * 37 + 11);
    const std::wstring text = EncodeBase64(raw, sizeof(raw));
    // 64 bytes are 21 groups of three and one byte over: 22 groups of four characters, 88 in all,
    // the last two of them padding.
    ASSERT_EQ(text.size(), 88u);
    const auto decoded = DecodeSignature(text);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(std::equal(decoded->begin(), decoded->end(), raw));

    // Refused in turn: nothing, too few bytes, three padding signs, one padding sign (which would
    // make 65 bytes), a character too many, and two texts of the right length with a character
    // outside the alphabet. A decoder that skips blanks or unknown characters would fail the last
    // two.
    const std::wstring refused[] = {
        L"",
        text.substr(0, 60),
        text.substr(0, 85) + L"===",
        text.substr(0, 86) + L"A=",
        text + L"=",
        L" " + text.substr(1),
        text.substr(0, 10) + L"*" + text.substr(11),
    };
    for (const std::wstring& t : refused)
        EXPECT_FALSE(DecodeSignature(t)) << std::string(t.begin(), t.end());
    // The last character before the padding carries four bits that must be
    // zero: one signature has one spelling.
    std::wstring loose = text;
    // Index 85 is the last character before the two padding signs. The last byte is 63 * 37 + 11 =
    // 2342, cut to 38 or 0x26; its low two bits and four zero bits make 100000, the letter g.
    // Adding 1 gives h, 100001, which a lax decoder would turn into the same byte.
    loose[85] = static_cast<wchar_t>(loose[85] + 1);
    EXPECT_FALSE(DecodeSignature(loose));
}

TEST(ManifestSignature, SignedNumbersAreDecimalDigitsWithinTheirRange)
{
    const struct {
        const wchar_t* text;
        // Runs from 1 to 2^32 - 1; 0 is no release, and 2^32 must be refused rather than wrap to
        // 0.
        std::optional<std::uint32_t> release;
        // Runs from 0 to 2^63 - 1, so it always fits a signed 64-bit integer as well. The 23-digit
        // row is beyond 64 bits altogether and must be caught while the digits are read.
        std::optional<std::uint64_t> size;
    } cases[] = {
        {L"1", 1u, 1u},
        {L"4294967295", 4294967295u, 4294967295u},
        {L"4294967296", std::nullopt, 4294967296u},
        {L"0", std::nullopt, 0u},
        {L"", std::nullopt, std::nullopt},
        {L"+5", std::nullopt, std::nullopt},
        {L"-5", std::nullopt, std::nullopt},
        {L" 5", std::nullopt, std::nullopt},
        {L"5x", std::nullopt, std::nullopt},
        {L"0x10", std::nullopt, std::nullopt},
        {L"007", std::nullopt, std::nullopt},
        {L"9223372036854775807", std::nullopt, 9223372036854775807u},
        {L"9223372036854775808", std::nullopt, std::nullopt},
        {L"99999999999999999999999", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseReleaseNumber(c.text), c.release) << std::wstring(c.text).size();
        EXPECT_EQ(ParseExecutableSize(c.text), c.size) << std::wstring(c.text).size();
    }
    // Hex digits count in either case; g is the first letter past them.
    EXPECT_TRUE(IsSha256Text(std::wstring(64, L'F')));
    EXPECT_FALSE(IsSha256Text(std::wstring(63, L'f')));
    EXPECT_FALSE(IsSha256Text(std::wstring(63, L'f') + L'g'));
}

TEST(ManifestSignature, SignedValuesMustBeWellFormedBeforeTheSignatureCounts)
{
    // Any 64 bytes will do: the check gets the manifest and no key, so it judges the signature's
    // form and not whether it matches.
    unsigned char raw[64] = {};
    Manifest good;
    good.version = L"0cc175b9c0f1b6a831c399e269772661";
    good.executableSha256 = std::wstring(64, L'a');
    good.executableSize = L"2048";
    good.release = L"3";
    good.signature = EncodeBase64(raw, sizeof(raw));
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Each one spoils
        // a single aspect of a manifest that is otherwise good, so a wrong result points to one
        // rule.
        void (*change)(Manifest&);
        bool wellFormed;
    } cases[] = {
        {"whole", [](Manifest&) {}, true},
        // No version: no update is offered, so no executable is described.
        {"no version, no executable",
         [](Manifest& m) { m.version = m.executableSha256 = m.executableSize = L""; }, true},
        {"no version, a broken SHA-256", [](Manifest& m) { m.version = L"", m.executableSha256 = L"ab"; },
         false},
        {"a version cut short", [](Manifest& m) { m.version.pop_back(); }, false},
        {"a version, no SHA-256", [](Manifest& m) { m.executableSha256 = L""; }, false},
        {"a version, no size", [](Manifest& m) { m.executableSize = L""; }, false},
        {"release 0", [](Manifest& m) { m.release = L"0"; }, false},
        {"no release", [](Manifest& m) { m.release = L""; }, false},
        {"no signature", [](Manifest& m) { m.signature = L""; }, false},
        {"a signature cut short", [](Manifest& m) { m.signature.resize(80); }, false},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps one row's change from reaching the next.
        Manifest m = good;
        c.change(m);
        // The function returns a description of what is wrong, and an empty one means well formed.
        // An empty version excuses an empty SHA-256 and size, but not a SHA-256 that is present
        // and malformed.
        EXPECT_EQ(DescribeMalformedSignedFields(m).empty(), c.wellFormed) << c.what;
    }
}

TEST(ManifestSignature, RepeatedSectionsAndKeysAreFoundInAnyCase)
{
    // A key may appear again in another section, and repeated comment lines are no entries. Names
    // are compared without case and surrounding blanks. The two files that start with a byte order
    // mark are refused although nothing in them repeats.
    const struct {
        const char* file;
        bool refused;
    } cases[] = {
        {"[update]\r\nexever=a\r\nloginweb=b\r\n[other]\r\nexever=c\r\n", false},
        {"[update]\r\nexever=a\r\nEXEVER=b\r\n", true},
        {"[update]\r\n  loginweb = a\r\nloginweb=b\r\n", true},
        {"[update]\r\nexever=a\r\n[UPDATE]\r\nloginweb=b\r\n", true},
        {"[other]\r\nx=1\r\n[ Other ]\r\ny=2\r\n", true},
        {"[update]\r\n;comment\r\n;comment\r\nexever=a\r\n", false},
        {"[update]\nexever=a\nexever=b", true},
        {"\xFF\xFE[\0u\0", true},
        {"\xEF\xBB\xBF[update]\r\nexever=a\r\n", true},
        {"", false},
    };
    for (const auto& c : cases) {
        // The UTF-16 row holds zero bytes, so measuring it as a C string would stop after three;
        // its six bytes are given outright. For the empty row, c.file[0] is the terminator and the
        // length comes out as 0.
        const std::string bytes(c.file, c.file[0] == '\xFF' ? 6 : std::char_traits<char>::length(c.file));
        EXPECT_EQ(!FindRepeatedEntry(bytes).empty(), c.refused) << c.file;
    }
}

// The decision in a build with keys: a signed release is an update only
// when newer than the running build, a copy installs itself only when all
// three of its digests and size are the release's, and an unverifiable
// manifest with no earlier verified copy ends the start.
TEST(StartDecision, SignedReleasesAreUpdatesOnlyWhenNewerAndWhole)
{
    const std::wstring data = L"C:\\users\\a\\AppData\\Roaming\\Ostrabyte\\quellstone\\Kestrune\\";
    const std::wstring games = L"C:\\Games\\";
    const std::wstring digest = L"0cc175b9c0f1b6a831c399e269772661";
    // Differs from the running build's digest in the last digit only. A manifest naming it
    // describes another executable; one naming digest describes the build that is running, which
    // is no update even as release 8.
    const std::wstring other = L"0cc175b9c0f1b6a831c399e269772662";
    const std::wstring sha(64, L'a');
    struct Case {
        const char* name;
        std::size_t items;
        std::wstring folder;
        std::wstring exever;
        std::wstring release;
        bool refused;
        bool have;
        std::wstring ownSha;
        std::uint64_t ownSize;
        StartAction action;
    };
    // A refused manifest does not by itself end the start: with an earlier verified copy at hand,
    // release 8 is still offered. Without one, refusal gives EndUnverified, while a server that
    // did not answer gives ShowLogin.
    const Case cases[] = {
        {"newer release", 1, games, other, L"8", false, true, L"", 0, StartAction::OfferUpdate},
        {"same release", 1, games, other, L"7", false, true, L"", 0, StartAction::ShowLogin},
        {"older release", 1, games, other, L"6", false, true, L"", 0, StartAction::ShowLogin},
        {"current version", 1, games, digest, L"8", false, true, L"", 0, StartAction::ShowLogin},
        {"refused, an earlier verified copy", 1, games, other, L"8", true, true, L"", 0,
         StartAction::OfferUpdate},
        {"refused, nothing earlier", 1, games, L"", L"", true, false, L"", 0, StartAction::EndUnverified},
        {"refused, nothing earlier, relaunched", 2, games, L"", L"", true, false, L"", 0,
         StartAction::EndUnverified},
        {"no server, nothing earlier", 1, games, L"", L"", false, false, L"", 0, StartAction::ShowLogin},
        {"copy whole", 3, data, digest, L"8", false, true, sha, 100, StartAction::InstallOverTarget},
        {"copy of another SHA-256", 3, data, digest, L"8", false, true, std::wstring(64, L'b'), 100,
         StartAction::RefuseInstall},
        {"copy of another size", 3, data, digest, L"8", false, true, sha, 101, StartAction::RefuseInstall},
    };
    for (const Case& c : cases) {
        StartFacts facts{
            c.items, c.folder, data, L"C:\\Games\\Tarnwick.exe", c.exever, digest, !c.refused && c.have};
        // Selects the rules of a build with keys, under which the release number, SHA-256 and size
        // set below take part in the decision.
        facts.signingRequired = true;
        facts.manifestRefused = c.refused;
        facts.haveManifest = c.have;
        facts.release = c.release;
        facts.exesha256 = sha;
        facts.exesize = L"100";
        // The 8, 7 and 6 in the table are measured against this: only 8 is newer, and an equal
        // number is no update.
        facts.ownRelease = 7;
        // Only the rows for a copy in the data folder carry a digest and size of their own. They
        // are compared with exesha256 and with exesize, which is text, so 100 matches "100" and
        // 101 leads to RefuseInstall.
        if (!c.ownSha.empty()) {
            facts.sha256 = c.ownSha;
            facts.size = c.ownSize;
        }
        const StartDecision decision = DecideStart(facts);
        EXPECT_EQ(decision.action, c.action) << c.name;
        EXPECT_FALSE(DescribeStartDecision(facts, decision).empty());
    }
}

} // namespace
