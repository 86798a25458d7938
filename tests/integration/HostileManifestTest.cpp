// Manifest files as a broken server or a proxy's page might leave them,
// read by the system's profile reader: each has one outcome, the values
// read and whether a fetched copy may replace the earlier one.
#include <windows.h>

#include <gtest/gtest.h>

#include "TestFolders.h"
#include "update/ManifestFile.h"

using namespace testing_support;

namespace {

// A version of 32 hex digits, the shape of every non-empty version below that counts as usable.
// The wide copy must stay the same text, because the reader returns wide strings and they are
// compared with it.
const std::string kDigest = "0cc175b9c0f1b6a831c399e269772661";
const std::wstring kDigestW = L"0cc175b9c0f1b6a831c399e269772661";

// Splits each wchar_t, 16 bits on Windows, into two bytes and adds no byte-order mark, so callers
// put one in front or leave it out on purpose. For example L'[' (0x5B) becomes 5B 00 little-endian
// and 00 5B big-endian.
std::string Utf16(const std::wstring& text, bool bigEndian)
{
    std::string bytes;
    for (const wchar_t c : text) {
        const char low = static_cast<char>(c & 0xFF);
        const char high = static_cast<char>((c >> 8) & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// The bytes go to disk as they stand; the other members are the expected results. Usability is
// expected separately from the values: a version cut short is still read but not usable, while an
// empty one under [update] is usable.
struct Row {
    const char* what;
    std::string bytes;
    std::wstring version;
    std::wstring loginPage;
    bool usable;
};

TEST(HostileManifest, EachFileHasOneOutcome)
{
    const std::string good = "[update]\r\nexever=" + kDigest + "\r\nloginweb=http://127.0.0.1/login\r\n";
    const std::wstring goodW = L"[update]\r\nexever=" + kDigestW + L"\r\nloginweb=http://127.0.0.1/login\r\n";
    // Puts [update] deep into the file: 600 sections of 22 characters plus the digits of their
    // number make 14890 bytes before it.
    std::string manySections;
    for (int i = 0; i < 600; ++i)
        manySections += "[section" + std::to_string(i) + "]\r\nkey=value\r\n";

    // Where no [update] section is recognised, both values are empty and the file is unusable. An
    // overlong login page does not spoil a file with a whole version: of its 1048576 characters
    // the first 259 come back, which with a terminator fill 260.
    const Row rows[] = {
        {"a manifest", good, kDigestW, L"http://127.0.0.1/login", true},
        {"line feeds only", "[update]\nexever=" + kDigest + "\nloginweb=http://127.0.0.1/login\n", kDigestW,
         L"http://127.0.0.1/login", true},
        {"no line break at the end", "[update]\r\nexever=" + kDigest, kDigestW, L"", true},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + good, kDigestW, L"http://127.0.0.1/login", true},
        {"UTF-16 little-endian with its mark", "\xFF\xFE" + Utf16(goodW, false), kDigestW,
         L"http://127.0.0.1/login", true},
        {"UTF-16 big-endian with its mark", "\xFE\xFF" + Utf16(goodW, true), kDigestW,
         L"http://127.0.0.1/login", true},
        {"section and keys in capitals",
         "[UPDATE]\r\nEXEVER=" + kDigest + "\r\nLoginWeb=http://127.0.0.1/login\r\n", kDigestW,
         L"http://127.0.0.1/login", true},
        {"blanks around names and values", "  [update]  \r\n  exever  =  " + kDigest + "  \r\n", kDigestW,
         L"", true},
        {"a quoted value loses its quotes", "[update]\r\nexever=\"" + kDigest + "\"\r\n", kDigestW, L"",
         true},
        {"the first of two keys counts",
         "[update]\r\nexever=" + kDigest + "\r\nexever=ffffffffffffffffffffffffffffffff\r\n", kDigestW, L"",
         true},
        {"a commented key is no key",
         "[update]\r\n;exever=ffffffffffffffffffffffffffffffff\r\nexever=" + kDigest, kDigestW, L"", true},
        {"an equals sign inside a value", "[update]\r\nloginweb=http://127.0.0.1/login?a=b&c==d\r\n", L"",
         L"http://127.0.0.1/login?a=b&c==d", true},
        {"an empty version offers no update", "[update]\r\nexever=\r\nloginweb=x\r\n", L"", L"x", true},
        {"a version cut short", "[update]\r\nexever=0cc175b9c0f1", L"0cc175b9c0f1", L"", false},
        {"a version with a blank inside", "[update]\r\nexever=0cc175b9c0f1b6a8 1c399e269772661\r\n",
         L"0cc175b9c0f1b6a8 1c399e269772661", L"", false},
        {"no section", "exever=" + kDigest + "\r\n", L"", L"", false},
        {"another section only", "[updates]\r\nexever=" + kDigest + "\r\n", L"", L"", false},
        {"an empty file", "", L"", L"", false},
        {"a web page", "<html><body><h1>502 Bad Gateway</h1></body></html>\r\n", L"", L"", false},
        {"UTF-16 without a mark", Utf16(goodW, false), L"", L"", false},
        {"a value longer than the buffer",
         "[update]\r\nexever=" + kDigest + "\r\nloginweb=" + std::string(1 << 20, 'w') + "\r\n", kDigestW,
         std::wstring(259, L'w'), true},
        {"a megabyte without a line break", std::string(1 << 20, 'x'), L"", L"", false},
        {"the section after many others", manySections + good, kDigestW, L"http://127.0.0.1/login", true},
    };
    ScratchFolder scratch(L"hostile-manifest");
    // Gives each row a file of its own, version0.txt, version1.txt and so on, so no result can
    // come from an earlier row's content.
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::wstring path = scratch / (L"version" + std::to_wstring(index++) + L".txt");
        WriteAll(path, row.bytes);
        const Manifest manifest = ReadManifest(path);
        EXPECT_EQ(manifest.version, row.version) << Narrow(manifest.version);
        // Only the start of the value is printed, since one row reads 259 characters. On an empty
        // value substr(0, 80) is valid and gives an empty string.
        EXPECT_EQ(manifest.loginPage, row.loginPage) << Narrow(manifest.loginPage.substr(0, 80));
        EXPECT_EQ(IsUsableManifestFile(path), row.usable);
    }
}

TEST(HostileManifest, ANulByteEndsTheValue)
{
    ScratchFolder scratch(L"hostile-manifest");
    const std::wstring path = scratch / L"version.txt";
    // The length is passed because a string built from the pointer alone would stop at the leading
    // zero byte and be empty. The 20 bytes are the 19 written characters and the literal's own
    // terminator, so the file ends in a zero byte too.
    WriteAll(path, "[update]\r\nexever=" + kDigest + std::string("\0junk\r\nloginweb=x\r\n", 20));
    const Manifest manifest = ReadManifest(path);
    EXPECT_EQ(manifest.version, kDigestW) << Narrow(manifest.version);
    // The zero byte hides only the rest of its own line: "junk" is dropped, yet the key on the
    // next line is still found.
    EXPECT_EQ(manifest.loginPage, L"x");
    EXPECT_TRUE(IsUsableManifestFile(path));
}

} // namespace
