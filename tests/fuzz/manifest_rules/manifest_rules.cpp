// The rules the start-up check applies to the manifest's values: which
// version can stand, when the running executable's digest differs from it,
// and the manifest's address.
// Input: version, 0xFF, base address, 0xFF, publisher.
#include <cwctype>

#include "FuzzText.h"
#include "update/ManifestRules.h"

namespace {

bool IsHex(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

std::wstring AsciiLower(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

std::wstring AsciiUpper(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

// A digest as the running executable's file gives it: 32 lower-case
// hexadecimal digits, here made from the version's own units.
std::wstring DigestFrom(const std::wstring& seed)
{
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring digest(32, L'0');
    for (std::size_t i = 0; i < seed.size(); ++i)
        digest[i % 32] =
            kDigits[(static_cast<unsigned>(digest[i % 32]) + static_cast<unsigned>(seed[i])) % 16];
    return digest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::wstring> texts = fuzz::SplitTexts(data, size, 3);
    const std::wstring& version = texts[0];

    const bool usable = IsUsableManifestVersion(version);
    bool allHex = true;
    for (wchar_t c : version)
        allHex = allHex && IsHex(c);
    FUZZ_CHECK(usable == (version.empty() || (version.size() == 32 && allHex)));

    // An empty version never offers an update.
    FUZZ_CHECK(!DigestDiffers(L"", DigestFrom(version)));
    if (!version.empty()) {
        // The letters' case never matters, and a version is its own digest.
        FUZZ_CHECK(!DigestDiffers(version, version));
        FUZZ_CHECK(!DigestDiffers(version, AsciiLower(version)));
        FUZZ_CHECK(!DigestDiffers(version, AsciiUpper(version)));
    }

    // Against a real digest, only the same 32 hexadecimal digits (in either
    // case) count as the same version; no other text passes for it.
    for (const std::wstring& digest : {DigestFrom(version), AsciiLower(version)}) {
        if (digest.size() != 32 || !IsUsableManifestVersion(digest))
            continue;
        const bool same = !DigestDiffers(version, digest);
        FUZZ_CHECK(same == (version.empty() || AsciiLower(version) == digest));
        if (same)
            FUZZ_CHECK(usable);
    }

    const std::wstring address = BuildManifestAddress(texts[1], texts[2]);
    FUZZ_CHECK(address == texts[1] + texts[2] + L"/version.txt");
    return 0;
}
