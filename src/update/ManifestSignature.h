// What the publisher's signature of a manifest covers, and the strict
// readers of the signed values. Portable: the signature itself is checked
// by the system's cryptography (PublisherSignature.h).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Manifest.h"

// The signed keys in the order the signed text lists them.
inline constexpr std::array<const wchar_t*, 11> kSignedManifestKeys = {
    L"exever", L"exeurl",    L"loginweb",  L"offweb",  L"chaweb", L"cusweb",
    L"bbsweb", L"noticeweb", L"exesha256", L"exesize", L"release"};

// The bytes the signature is made over: a header line, the address the
// manifest was fetched from (without its query), then "key=value\n" for
// each signed key in that order, the values as the profile reader returned
// them, in UTF-8. The address is the reader's own, never the file's: a
// manifest signed for another game, channel or staging tree, served here,
// does not verify.
std::string BuildSignedText(const Manifest& manifest, const std::wstring& address);

using RawSignature = std::array<unsigned char, 64>;

// The signature's base64 (standard alphabet, padded): exactly 64 bytes, or
// none for anything else, blanks and stray characters included.
std::optional<RawSignature> DecodeSignature(std::wstring_view text);
// The other way, for publishers and tests.
std::wstring EncodeBase64(const unsigned char* bytes, std::size_t count);

// Decimal digits only, no leading zero, 1 to 4294967295 (0 is no release).
std::optional<std::uint32_t> ParseReleaseNumber(std::wstring_view text);
// Decimal digits only, no leading zero, at most 2^63 - 1.
std::optional<std::uint64_t> ParseExecutableSize(std::wstring_view text);
// 64 hexadecimal digits, either case.
bool IsSha256Text(std::wstring_view text);

// Why a manifest's signed values cannot stand (a version that is no MD5
// digest, a missing or malformed SHA-256, size, release or signature), or
// empty when they are well formed. A manifest with no version (no update
// offered) may leave the SHA-256 and size empty. Says nothing of the
// signature's truth.
std::wstring DescribeMalformedSignedFields(const Manifest& manifest);

// The first repeated section name (any case), or repeated key (any case)
// within section "update", in a manifest file's bytes, described for the
// support log; empty when there is none. A file with a byte-order mark or a
// zero byte is refused as well: the profile reader would read it as UTF-16,
// which this reading could not follow.
std::wstring FindRepeatedEntry(std::string_view fileBytes);
