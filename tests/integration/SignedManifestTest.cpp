// Signed manifests against the system's ECDSA: a key made here signs, the
// client's reader verifies. A manifest changed anywhere after signing, cut,
// signed by another key or for another address, or replayed from a release
// below the running build's or the earlier copy's, never replaces the
// earlier verified copy.
#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "TestFolders.h"
#include "update/ManifestFile.h"
#include "update/ManifestSignature.h"
#include "update/PublisherSignature.h"
#include "update/Sha256.h"

using namespace testing_support;

namespace {

// A P-256 key pair of the system's making, for signing in the test.
class TestKey {
public:
    TestKey()
    {
        EXPECT_TRUE(BCRYPT_SUCCESS(
            ::BCryptOpenAlgorithmProvider(&m_algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)));
        EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptGenerateKeyPair(m_algorithm, &m_key, 256, 0)));
        EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptFinalizeKeyPair(m_key, 0)));
    }
    ~TestKey()
    {
        if (m_key)
            ::BCryptDestroyKey(m_key);
        if (m_algorithm)
            ::BCryptCloseAlgorithmProvider(m_algorithm, 0);
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    PublisherKey Public() const
    {
        unsigned char blob[sizeof(BCRYPT_ECCKEY_BLOB) + 64] = {};
        ULONG got = 0;
        EXPECT_TRUE(BCRYPT_SUCCESS(
            ::BCryptExportKey(m_key, nullptr, BCRYPT_ECCPUBLIC_BLOB, blob, sizeof(blob), &got, 0)));
        PublisherKey key{};
        std::copy(blob + sizeof(BCRYPT_ECCKEY_BLOB), blob + sizeof(blob), key.begin());
        return key;
    }

    std::wstring Sign(const std::string& text) const
    {
        CSha256 sha;
        sha.Update(text.data(), text.size());
        auto hash = *sha.Finish();
        unsigned char signature[64] = {};
        ULONG got = 0;
        EXPECT_TRUE(
            BCRYPT_SUCCESS(::BCryptSignHash(m_key, nullptr, hash.data(), static_cast<ULONG>(hash.size()),
                                            signature, sizeof(signature), &got, 0)));
        EXPECT_EQ(got, 64u);
        return EncodeBase64(signature, sizeof(signature));
    }

private:
    BCRYPT_ALG_HANDLE m_algorithm = nullptr;
    BCRYPT_KEY_HANDLE m_key = nullptr;
};

using Values = std::map<std::string, std::string>;

// Where the read tests' manifests are signed for.
const std::wstring kAddress = L"https://update.example.net/updates/quellstone/Kestrune/version.txt";

Values Release(unsigned release)
{
    return {{"exever", "0cc175b9c0f1b6a831c399e269772661"},
            {"exeurl", "https://update.example.net/updates/quellstone/Kestrune/Kestrunequellstone.exe"},
            {"loginweb", "https://www.example.net/login.html"},
            {"offweb", "https://www.example.net/"},
            {"chaweb", ""},
            {"cusweb", ""},
            {"bbsweb", "https://forum.example.net/"},
            {"noticeweb", "https://update.example.net/notice.html"},
            {"exesha256", std::string(64, 'a')},
            {"exesize", "2261727"},
            {"release", std::to_string(release)}};
}

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

Manifest AsManifest(const Values& v)
{
    Manifest m;
    m.version = Wide(v.at("exever"));
    m.executableUrl = Wide(v.at("exeurl"));
    m.loginPage = Wide(v.at("loginweb"));
    m.officialSite = Wide(v.at("offweb"));
    m.rechargePage = Wide(v.at("chaweb"));
    m.customerService = Wide(v.at("cusweb"));
    m.forum = Wide(v.at("bbsweb"));
    m.noticePage = Wide(v.at("noticeweb"));
    m.executableSha256 = Wide(v.at("exesha256"));
    m.executableSize = Wide(v.at("exesize"));
    m.release = Wide(v.at("release"));
    return m;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The file as the publisher writes it: the signed keys in order, then the
// signature.
std::string File(const Values& v, const std::string& signature)
{
    std::string text = "[update]\r\n";
    for (const wchar_t* key : kSignedManifestKeys) {
        const std::string name = Narrow(key);
        text += name + "=" + v.at(name) + "\r\n";
    }
    if (!signature.empty())
        text += "signature=" + signature + "\r\n";
    return text;
}

std::string Signed(const Values& v, const TestKey& key, const std::wstring& address = kAddress)
{
    return File(v, Narrow(key.Sign(BuildSignedText(AsManifest(v), address))));
}

std::string Text(const std::wstring& path)
{
    const std::vector<unsigned char> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

class SignedManifestTest : public testing::Test {
protected:
    TestKey m_key;
    const std::vector<PublisherKey> m_keys{m_key.Public()};
};

TEST_F(SignedManifestTest, ASignedManifestIsReadAndEveryChangeAfterSigningIsRefused)
{
    ScratchFolder scratch(L"signed-manifest");
    const std::wstring path = scratch / L"version.txt";
    const Values values = Release(7);
    const std::string good = Signed(values, m_key);
    WriteAll(path, good);
    const CheckedManifest read = ReadCheckedManifest(path, m_keys, kAddress);
    ASSERT_TRUE(read.manifest) << Narrow(read.why);
    EXPECT_EQ(read.manifest->release, L"7");
    EXPECT_EQ(read.manifest->loginPage, L"https://www.example.net/login.html");

    // Each signed value changed in the file after signing, one at a time.
    for (const wchar_t* key : kSignedManifestKeys) {
        const std::string name = Narrow(key);
        SCOPED_TRACE(name);
        Values changed = values;
        std::string& value = changed[name];
        value =
            value.empty() ? "https://elsewhere.example/" : (value.back() == '1' ? value + "2" : value + "1");
        if (name == "exever")
            value = "92eb5ffee6ae2fec3ad71c777531578f";
        if (name == "exesha256")
            value = std::string(64, 'b');
        const std::string signature = good.substr(good.find("signature=") + 10, 88);
        WriteAll(path, File(changed, signature));
        EXPECT_FALSE(ReadCheckedManifest(path, m_keys, kAddress).manifest);
    }
    // Nothing of it is trusted by a build without that key.
    WriteAll(path, good);
    EXPECT_FALSE(ReadCheckedManifest(path, {TestKey().Public()}, kAddress).manifest);
    // A build with the old and the new key takes either's release.
    EXPECT_TRUE(ReadCheckedManifest(path, {TestKey().Public(), m_key.Public()}, kAddress).manifest);
    // The same file read for another manifest's address (another channel of
    // the game, say) is not that manifest.
    for (const wchar_t* other : {L"https://update.example.net/updates/quellstone/KestruneBeta/version.txt",
                                 L"https://staging.example.net/updates/quellstone/Kestrune/version.txt",
                                 L"http://update.example.net/updates/quellstone/Kestrune/version.txt", L""}) {
        SCOPED_TRACE(Narrow(other));
        EXPECT_FALSE(ReadCheckedManifest(path, m_keys, other).manifest);
    }
}

TEST_F(SignedManifestTest, OnlyAVerifiedReleaseNotBelowTheRunningOrTheEarlierOneReplacesIt)
{
    constexpr std::uint32_t kRunning = 3;
    TestKey stranger;
    // Each body is made for the address it is served at (`at`).
    using Body = std::function<std::string(const std::wstring& at)>;
    const auto signedAt = [this](unsigned release) {
        return [this, release](const std::wstring& at) { return Signed(Release(release), m_key, at); };
    };
    const auto signatureOf = [](const std::string& file) {
        return file.substr(file.find("signature=") + 10, 88);
    };
    const auto withLink = [](Values v) {
        v["loginweb"] = "https://phish.example/login.html";
        return v;
    };
    const struct {
        const char* what;
        unsigned earlier; // the earlier copy's release; 0: none
        Body body;
        FetchResult result;
    } cases[] = {
        {"a later release", 5, signedAt(6), FetchResult::Replaced},
        {"the same release again", 5, signedAt(5), FetchResult::Replaced},
        {"the running build's release, with no earlier copy", 0, signedAt(kRunning), FetchResult::Replaced},
        {"a link changed", 5,
         [&](const std::wstring& at) {
             return File(withLink(Release(6)), signatureOf(Signed(Release(6), m_key, at)));
         },
         FetchResult::Refused},
        {"the signature cut short", 5,
         [&](const std::wstring& at) {
             return File(Release(6), signatureOf(Signed(Release(6), m_key, at)).substr(0, 60));
         },
         FetchResult::Refused},
        {"the signature missing", 5, [](const std::wstring&) { return File(Release(6), ""); },
         FetchResult::Refused},
        {"another key's", 5, [&](const std::wstring& at) { return Signed(Release(6), stranger, at); },
         FetchResult::Refused},
        // Signed by the key, for the same publisher's manifest of another
        // channel or another server: served here, it is not this manifest.
        {"signed for another address", 5,
         [&](const std::wstring& at) {
             return Signed(Release(6), m_key, at.substr(0, at.size() - 12) + L"Beta/version.txt");
         },
         FetchResult::Refused},
        {"signed for the address with its query", 5,
         [&](const std::wstring& at) { return Signed(Release(6), m_key, at + L"?rand=1"); },
         FetchResult::Refused},
        {"an older release replayed", 5, signedAt(4), FetchResult::Refused},
        // The running build's release is the floor, earlier copy or not.
        {"below the running build's, over an earlier copy below it too", 1, signedAt(kRunning - 1),
         FetchResult::Refused},
        {"below the running build's, with no earlier copy", 0, signedAt(kRunning - 1), FetchResult::Refused},
        {"a key twice", 5,
         [&](const std::wstring& at) {
             return Signed(Release(6), m_key, at) + "LoginWeb=https://phish.example/\r\n";
         },
         FetchResult::Refused},
        {"the section twice", 5,
         [&](const std::wstring& at) {
             return Signed(Release(6), m_key, at) + "[Update]\r\nloginweb=https://phish.example/\r\n";
         },
         FetchResult::Refused},
        // Not a manifest at all: kept out as before, whatever the keys.
        {"an error page", 5,
         [](const std::wstring&) { return std::string("<html><body>Service unavailable</body></html>"); },
         FetchResult::Kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch(L"signed-manifest");
        const std::wstring local = scratch / L"version.txt";
        std::wstring at;
        std::string body;
        LoopbackHttpServer server([&](const LoopbackHttpServer& self) {
            at = self.Url(L"/Kestrune/version.txt");
            body = c.body(at);
            return std::vector<HttpAnswer>{{200, body}};
        });
        const std::string earlier = c.earlier ? Signed(Release(c.earlier), m_key, at) : std::string();
        if (c.earlier)
            WriteAll(local, earlier);

        EXPECT_EQ(FetchManifest(at + L"?rand=42", local, m_keys, kRunning), c.result);

        if (c.result == FetchResult::Replaced)
            EXPECT_EQ(Text(local), body);
        else if (c.earlier)
            EXPECT_EQ(Text(local), earlier);
        else
            EXPECT_EQ(::GetFileAttributesW(local.c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(SignedManifestTest, ALocalCopyThatDoesNotVerifyIsNotRead)
{
    ScratchFolder scratch(L"signed-manifest");
    const std::wstring path = scratch / L"version.txt";
    // What anyone who can write the data folder could leave there.
    WriteAll(path,
             "[update]\r\nexever=0cc175b9c0f1b6a831c399e269772661\r\nloginweb=https://phish.example/\r\n");
    const CheckedManifest read = ReadCheckedManifest(path, m_keys, kAddress);
    EXPECT_FALSE(read.manifest);
    EXPECT_FALSE(read.why.empty());
    // A build without keys reads it as the manifest it always was.
    EXPECT_EQ(ReadCheckedManifest(path, {}).manifest->loginPage, L"https://phish.example/");
}

} // namespace
