// The signed text and the readers of the signed values, on any input.
// Input: a manifest file's bytes for the repeat finder; the same bytes,
// split at 0xFF, as the signed values, the signature and the address.
// Properties: nothing crashes; the signed text has the header, the address
// line and one line per signed key whatever the values (none can add a
// line: a value never holds a line break as the profile reader returns it,
// nor does the client's own address); a decoded signature
// encodes back to the same text; the number readers accept only what they
// print back, in one spelling.
#include <string>

#include "FuzzText.h"
#include "update/ManifestSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)FindRepeatedEntry(std::string_view(reinterpret_cast<const char*>(data), size));

    std::vector<std::wstring> parts = fuzz::SplitTexts(data, size, 13);
    Manifest m;
    std::wstring address;
    std::wstring* fields[] = {
        &m.version,         &m.executableUrl, &m.loginPage,  &m.officialSite,     &m.rechargePage,
        &m.customerService, &m.forum,         &m.noticePage, &m.executableSha256, &m.executableSize,
        &m.release,         &m.signature,     &address};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        std::wstring value;
        for (const wchar_t c : parts[i])
            if (c != L'\n' && c != L'\r')
                value += c;
        *fields[i] = value;
    }
    const std::string text = BuildSignedText(m, address);
    FUZZ_CHECK(text.rfind("Tarnwick signed manifest 2\naddress=", 0) == 0);
    std::size_t lines = 0;
    for (const char c : text)
        lines += c == '\n';
    FUZZ_CHECK(lines == 2 + kSignedManifestKeys.size());
    (void)DescribeMalformedSignedFields(m);

    if (const auto raw = DecodeSignature(m.signature))
        FUZZ_CHECK(EncodeBase64(raw->data(), raw->size()) == m.signature);
    if (const auto release = ParseReleaseNumber(m.release))
        FUZZ_CHECK(std::to_wstring(*release) == m.release);
    if (const auto bytes = ParseExecutableSize(m.executableSize))
        FUZZ_CHECK(std::to_wstring(*bytes) == m.executableSize);
    return 0;
}
