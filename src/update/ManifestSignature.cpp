/*
 * Builds the exact bytes a manifest signature covers and reads the signed values strictly, giving
 * each number and each signature a single accepted spelling. DescribeMalformedSignedFields runs
 * those readers over an already parsed manifest and returns the first complaint, while
 * FindRepeatedEntry works on the raw file bytes, where a duplicate can still be seen. Both report
 * through a text that is empty on success. The functions share no changing state, so each result
 * depends on the arguments alone.
 */
#include "update/ManifestSignature.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "base/Utf8.h"
#include "update/ManifestRules.h"

namespace {

// These characters are part of the signed bytes, final newline included: changing one makes
// signatures over the old text fail to verify.
constexpr char kSignedTextHeader[] = "Tarnwick signed manifest 2\n";

int Base64Value(wchar_t c)
{
    if (c >= L'A' && c <= L'Z')
        return c - L'A';
    if (c >= L'a' && c <= L'z')
        return c - L'a' + 26;
    if (c >= L'0' && c <= L'9')
        return c - L'0' + 52;
    if (c == L'+')
        return 62;
    if (c == L'/')
        return 63;
    // The padding sign also ends up here, so '=' anywhere in the first 86 characters refuses the
    // signature.
    return -1;
}

template <typename Unsigned>
std::optional<Unsigned> ParseDecimal(std::wstring_view text, Unsigned most)
{
    // One spelling per number: no sign, blank or leading zero.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == L'0'))
        return std::nullopt;
    Unsigned value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        const Unsigned digit = static_cast<Unsigned>(c - L'0');
        // Tested before the multiplication, so value stays within most and cannot wrap. With most
        // 4294967295 and value 429496729, a next digit 5 gives the limit 429496729 and passes; a 6
        // gives 429496728 and is refused.
        if (value > (most - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string Trimmed(std::string_view text)
{
    // The caller splits lines at the newline alone, so a CRLF file leaves a carriage return at the
    // end of each line to strip here.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string Lowered(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which bytes above 127 could be as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::wstring Widened(const std::string& text)
{
    // For the support log only: the bytes as Latin-1, cut short.
    std::wstring wide;
    for (const unsigned char c : text.substr(0, 64))
        wide += static_cast<wchar_t>(c);
    return wide;
}

} // namespace

std::string BuildSignedText(const Manifest& manifest, const std::wstring& address)
{
    // Must follow the order of kSignedManifestKeys. The assertion below compares only the counts,
    // so two swapped entries would still compile and put values under the wrong keys.
    const std::wstring* values[] = {
        &manifest.version,          &manifest.executableUrl,   &manifest.loginPage, &manifest.officialSite,
        &manifest.rechargePage,     &manifest.customerService, &manifest.forum,     &manifest.noticePage,
        &manifest.executableSha256, &manifest.executableSize,  &manifest.release};
    static_assert(std::size(values) == kSignedManifestKeys.size());
    std::string text = kSignedTextHeader;
    text += "address=";
    text += EncodeUtf8(address);
    text += '\n';
    for (std::size_t i = 0; i < kSignedManifestKeys.size(); ++i) {
        text += EncodeUtf8(kSignedManifestKeys[i]);
        text += '=';
        text += EncodeUtf8(*values[i]);
        text += '\n';
    }
    return text;
}

std::optional<RawSignature> DecodeSignature(std::wstring_view text)
{
    // 64 bytes: 21 whole groups and one of a single byte, "xx==".
    if (text.size() != 88 || text[87] != L'=' || text[86] != L'=')
        return std::nullopt;
    RawSignature raw{};
    std::size_t out = 0;
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < 86; ++i) {
        const int value = Base64Value(text[i]);
        if (value < 0)
            return std::nullopt;
        // Only the low `held` bits, at most 12, still matter; bits already written out drop off
        // the top of the unsigned value harmlessly.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        // Two characters give 12 bits: the upper 8 become a byte and 4 wait for the next
        // character. Over all 86 characters that is 516 bits, 64 bytes with 4 bits left over.
        if (held >= 8) {
            held -= 8;
            raw[out++] = static_cast<unsigned char>((bits >> held) & 0xFF);
        }
    }
    // The padding's unused bits must be zero, so one signature has one text.
    if (out != raw.size() || (bits & ((1u << held) - 1)) != 0)
        return std::nullopt;
    return raw;
}

std::wstring EncodeBase64(const unsigned char* bytes, std::size_t count)
{
    static constexpr wchar_t kAlphabet[] =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::wstring text;
    for (std::size_t i = 0; i < count; i += 3) {
        // Bytes past the end count as zero, and '=' replaces the characters that would carry none
        // of the input. The single byte 0xFF becomes "/w==".
        const std::uint32_t group = (static_cast<std::uint32_t>(bytes[i]) << 16) |
                                    (i + 1 < count ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0) |
                                    (i + 2 < count ? static_cast<std::uint32_t>(bytes[i + 2]) : 0);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < count ? kAlphabet[(group >> 6) & 63] : L'=';
        text += i + 2 < count ? kAlphabet[group & 63] : L'=';
    }
    return text;
}

std::optional<std::uint32_t> ParseReleaseNumber(std::wstring_view text)
{
    const auto value = ParseDecimal<std::uint32_t>(text, 0xFFFFFFFFu);
    if (!value || *value == 0)
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> ParseExecutableSize(std::wstring_view text)
{
    // The bound keeps the size within a signed 64-bit integer. Unlike a release number, 0 is
    // accepted.
    return ParseDecimal<std::uint64_t>(text, 0x7FFFFFFFFFFFFFFFull);
}

bool IsSha256Text(std::wstring_view text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](wchar_t c) {
               return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
           });
}

std::wstring DescribeMalformedSignedFields(const Manifest& manifest)
{
    if (!IsUsableManifestVersion(manifest.version))
        return L"its version is no MD5 digest";
    // A signed manifest without a version offers no update (nothing can be
    // downloaded against it), so it need not describe an executable.
    const bool names = !manifest.version.empty();
    // Without a version the digest may be empty, but one that is given must still be well formed;
    // the size follows the same rule.
    if ((names || !manifest.executableSha256.empty()) && !IsSha256Text(manifest.executableSha256))
        return L"its exesha256 is no SHA-256 digest";
    if ((names || !manifest.executableSize.empty()) && !ParseExecutableSize(manifest.executableSize))
        return L"its exesize is no size";
    // Release and signature are required even when no version is offered.
    if (!ParseReleaseNumber(manifest.release))
        return L"its release is no release number";
    if (manifest.signature.empty())
        return L"it carries no signature";
    if (!DecodeSignature(manifest.signature))
        return L"its signature is not 64 bytes of base64";
    return {};
}

std::wstring FindRepeatedEntry(std::string_view bytes)
{
    if (bytes.find('\0') != std::string_view::npos)
        return L"it holds a zero byte";
    if (bytes.size() >= 2 &&
        ((static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) ||
         (static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)))
        return L"it starts with a byte-order mark";
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return L"it starts with a byte-order mark";
    std::set<std::string> sections;
    std::set<std::string> keys;
    bool inUpdate = false;
    std::size_t start = 0;
    // A file ending in a newline gives one last empty line, which is skipped; after the final line
    // start is size + 1 and the loop ends.
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string line = Trimmed(bytes.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // For "[Update]" close is 7, so the 6 characters after the bracket are taken. Without
            // a closing bracket the rest of the line is the name.
            const std::size_t close = line.find(']');
            const std::string name = Lowered(Trimmed(std::string_view(line).substr(
                1, close == std::string::npos ? std::string::npos : close - 1)));
            if (!sections.insert(name).second)
                return L"section [" + Widened(name) + L"] appears twice";
            // The key set needs no clearing between sections: a second "update" has already been
            // refused above, so it holds the keys of one section only.
            inUpdate = name == "update";
            continue;
        }
        if (!inUpdate)
            continue;
        // "ExeVer = 1" and "exever=2" both give the key "exever". A line without '=' counts whole
        // as a key, so the same bare line twice is a repeat too.
        const std::string key = Lowered(Trimmed(std::string_view(line).substr(0, line.find('='))));
        if (!keys.insert(key).second)
            return L"key " + Widened(key) + L" appears twice";
    }
    return {};
}
