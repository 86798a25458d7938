// The movie reply reader: any text, read with and without line breaks
// decoded; and the request builder's string argument read back out.
// Input: reply text, 0xFF, function name, 0xFF, argument.
#include "FuzzText.h"
#include "controls/MovieRequest.h"

namespace {

const std::wstring kOpen = L"<string>";
const std::wstring kClose = L"</string>";

std::wstring DecodeLineBreaks(const std::wstring& text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
            out += L'\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::wstring DecodeEntities(const std::wstring& text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 5, L"&amp;") == 0) {
            out += L'&';
            i += 5;
        } else if (text.compare(i, 4, L"&lt;") == 0) {
            out += L'<';
            i += 4;
        } else if (text.compare(i, 4, L"&gt;") == 0) {
            out += L'>';
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

void CheckReply(const std::wstring& reply)
{
    const std::wstring plain = ExtractStringValue(reply, false);
    const std::wstring decoded = ExtractStringValue(reply, true);

    // The value is what lies between the first "<string>" (or the 7th
    // character) and the next "</string>", and never holds a closing tag.
    const std::size_t open = reply.find(kOpen);
    const std::size_t start = open == std::wstring::npos ? 7 : open + kOpen.size();
    const std::size_t close = start <= reply.size() ? reply.find(kClose, start) : std::wstring::npos;
    if (close == std::wstring::npos)
        FUZZ_CHECK(plain.empty());
    else
        FUZZ_CHECK(plain == reply.substr(start, close - start));
    FUZZ_CHECK(plain.find(kClose) == std::wstring::npos);
    FUZZ_CHECK(decoded.find(kClose) == std::wstring::npos);

    // Decoding before or after finding the closing tag comes to the same.
    FUZZ_CHECK(decoded == DecodeLineBreaks(plain));
    FUZZ_CHECK(decoded.size() <= plain.size());
    FUZZ_CHECK(decoded.find(L"\\n") == std::wstring::npos);
}

void CheckRequest(const std::wstring& name, const std::wstring& argument)
{
    const std::wstring bare = BuildMovieRequest(name);
    FUZZ_CHECK(bare.find(L"<arguments></arguments>") != std::wstring::npos);

    const std::wstring request = BuildMovieRequest(name, argument);
    if (name.find(kOpen) != std::wstring::npos)
        return; // a name holding the tag itself is read first: no round trip
    // The movie receives exactly the argument: its markup characters are
    // entities, so nothing in it ends the string early.
    const std::wstring carried = ExtractStringValue(request, false);
    FUZZ_CHECK(carried.find_first_of(L"<>") == std::wstring::npos);
    FUZZ_CHECK(DecodeEntities(carried) == argument);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::wstring> texts = fuzz::SplitTexts(data, size, 3);
    CheckReply(texts[0]);
    CheckRequest(texts[1], texts[2]);
    return 0;
}
