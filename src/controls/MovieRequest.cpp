#include "controls/MovieRequest.h"

namespace {

constexpr wchar_t kStringOpen[] = L"<string>";
constexpr wchar_t kStringClose[] = L"</string>";
constexpr std::size_t kStringOpenLength = 8;
// The length that "<string>" would have had: without it, the first 7
// characters of the text are skipped (a position of -1 plus 8).
constexpr std::size_t kSkippedWithoutString = kStringOpenLength - 1;

std::wstring EscapeArgument(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::wstring DecodeLineBreaks(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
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

} // namespace

std::wstring BuildMovieRequest(const std::wstring& functionName)
{
    return L"<invoke name=\"" + functionName + L"\" returntype=\"xml\"><arguments></arguments></invoke>";
}

std::wstring BuildMovieRequest(const std::wstring& functionName, const std::wstring& argument)
{
    return L"<invoke name=\"" + functionName + L"\" returntype=\"xml\"><arguments><string>" +
           EscapeArgument(argument) + L"</string></arguments></invoke>";
}

std::wstring ExtractStringValue(const std::wstring& text, bool decodeLineBreaks)
{
    const std::size_t open = text.find(kStringOpen);
    const std::size_t skipped = open == std::wstring::npos ? kSkippedWithoutString : open + kStringOpenLength;
    std::wstring tail = skipped < text.size() ? text.substr(skipped) : std::wstring();
    if (decodeLineBreaks)
        tail = DecodeLineBreaks(tail);
    const std::size_t close = tail.find(kStringClose);
    return close == std::wstring::npos ? std::wstring() : tail.substr(0, close);
}
