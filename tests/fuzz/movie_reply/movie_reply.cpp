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

void CheckReply(const std::wstring& reply)
{
    const std::wstring plain = ExtractStringValue(reply, false);
    const std::wstring decoded = ExtractStringValue(reply, true);

    // The value is what lies between the first "<string>" (or the 7th
    // character) and the next "</string>", with its entities undone.
    const std::size_t open = reply.find(kOpen);
    const std::size_t start = open == std::wstring::npos ? 7 : open + kOpen.size();
    const std::size_t close = start <= reply.size() ? reply.find(kClose, start) : std::wstring::npos;
    const std::wstring raw =
        close == std::wstring::npos ? std::wstring() : reply.substr(start, close - start);
    FUZZ_CHECK(plain == DecodeXmlEntities(raw));
    // Decoding never lengthens a text, and the line-break rule sees the
    // text as the movie sent it, before its entities are undone.
    FUZZ_CHECK(plain.size() <= raw.size());
    FUZZ_CHECK(decoded == DecodeXmlEntities(DecodeLineBreaks(raw)));
    // A text without "&" is never changed by decoding.
    if (raw.find(L'&') == std::wstring::npos)
        FUZZ_CHECK(plain == raw);
}

void CheckRequest(const std::wstring& name, const std::wstring& argument)
{
    const std::wstring bare = BuildMovieRequest(name);
    FUZZ_CHECK(bare.find(L"<arguments></arguments>") != std::wstring::npos);

    const std::wstring request = BuildMovieRequest(name, argument);
    if (name.find(kOpen) != std::wstring::npos)
        return; // a name holding the tag itself is read first: no round trip
    // The movie receives exactly the argument: its markup characters are
    // entities, so nothing in it ends the string early, and reading the
    // request back gives the argument itself.
    FUZZ_CHECK(ExtractStringValue(request, false) == argument);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::wstring> texts = fuzz::SplitTexts(data, size, 3);
    CheckReply(texts[0]);
    CheckRequest(texts[1], texts[2]);
    return 0;
}
