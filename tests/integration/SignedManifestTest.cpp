// Signed manifests against the system's ECDSA: a key made here signs, the
// client's reader verifies. A manifest changed anywhere after signing, cut,
// signed by another key or replayed from an older release never replaces
// the earlier verified copy.
#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>

#include <gtest/gtest.h>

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

std::string Signed(const Values& v, const TestKey& key)
{
    return File(v, Narrow(key.Sign(BuildSignedText(AsManifest(v)))));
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
    const CheckedManifest read = ReadCheckedManifest(path, m_keys);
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
        EXPECT_FALSE(ReadCheckedManifest(path, m_keys).manifest);
    }
    // Nothing of it is trusted by a build without that key.
    WriteAll(path, good);
    EXPECT_FALSE(ReadCheckedManifest(path, {TestKey().Public()}).manifest);
    // A build with the old and the new key takes either's release.
    EXPECT_TRUE(ReadCheckedManifest(path, {TestKey().Public(), m_key.Public()}).manifest);
}

TEST_F(SignedManifestTest, OnlyAVerifiedReleaseNotBelowTheEarlierOneReplacesIt)
{
    const Values fresh = Release(6);
    const std::string signedFresh = Signed(fresh, m_key);
    const std::string signature = signedFresh.substr(signedFresh.find("signature=") + 10, 88);
    Values link = fresh;
    link["loginweb"] = "https://phish.example/login.html";
    TestKey stranger;
    const struct {
        const char* what;
        std::string body;
        FetchResult result;
    } cases[] = {
        {"a later release", signedFresh, FetchResult::Replaced},
        {"the same release again", Signed(Release(5), m_key), FetchResult::Replaced},
        {"a link changed", File(link, signature), FetchResult::Refused},
        {"the signature cut short", File(fresh, signature.substr(0, 60)), FetchResult::Refused},
        {"the signature missing", File(fresh, ""), FetchResult::Refused},
        {"another key's", Signed(fresh, stranger), FetchResult::Refused},
        {"an older release replayed", Signed(Release(4), m_key), FetchResult::Refused},
        {"a key twice", signedFresh + "LoginWeb=https://phish.example/\r\n", FetchResult::Refused},
        {"the section twice", signedFresh + "[Update]\r\nloginweb=https://phish.example/\r\n",
         FetchResult::Refused},
        // Not a manifest at all: kept out as before, whatever the keys.
        {"an error page", "<html><body>Service unavailable</body></html>", FetchResult::Kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch(L"signed-manifest");
        const std::wstring local = scratch / L"version.txt";
        const std::string earlier = Signed(Release(5), m_key);
        WriteAll(local, earlier);
        LoopbackHttpServer server({{200, c.body}});

        EXPECT_EQ(FetchManifest(server.Url(L"/Kestrune/version.txt"), local, m_keys), c.result);

        EXPECT_EQ(Text(local), c.result == FetchResult::Replaced ? c.body : earlier);
    }
}

TEST_F(SignedManifestTest, ALocalCopyThatDoesNotVerifyIsNotRead)
{
    ScratchFolder scratch(L"signed-manifest");
    const std::wstring path = scratch / L"version.txt";
    // What anyone who can write the data folder could leave there.
    WriteAll(path,
             "[update]\r\nexever=0cc175b9c0f1b6a831c399e269772661\r\nloginweb=https://phish.example/\r\n");
    const CheckedManifest read = ReadCheckedManifest(path, m_keys);
    EXPECT_FALSE(read.manifest);
    EXPECT_FALSE(read.why.empty());
    // A build without keys reads it as the manifest it always was.
    EXPECT_EQ(ReadCheckedManifest(path, {}).manifest->loginPage, L"https://phish.example/");
}

} // namespace
