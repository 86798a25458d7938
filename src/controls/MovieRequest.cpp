/*
 * Builds the XML requests sent to a movie and takes the text out of its XML replies. Outgoing
 * arguments are escaped; incoming text is cut out between the string tags and its entities are
 * decoded. This is plain text searching and not an XML parser, so the order of the decoding steps
 * in ExtractStringValue matters.
 */
#include "controls/MovieRequest.h"

#include <cstdint>

namespace {

constexpr wchar_t kStringOpen[] = L"<string>";
constexpr wchar_t kStringClose[] = L"</string>";
// Has to match the number of characters in kStringOpen.
constexpr std::size_t kStringOpenLength = 8;
// The length that "<string>" would have had: without it, the first 7
// characters of the text are skipped (a position of -1 plus 8).
constexpr std::size_t kSkippedWithoutString = kStringOpenLength - 1;

// Each source character is looked at once, so the "&" of an inserted "&lt;" is not escaped again.
// Quotes can stay, as the result is element content and not an attribute.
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
        // The length test comes before the look ahead, so a backslash at the very end is copied as
        // it is.
        if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
            out += L'\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The code point of the numeric reference body (after "&#", before ";"),
// or 0 when it is none the text may carry.
std::uint32_t NumericReference(const std::wstring& body)
{
    const bool hex = !body.empty() && (body[0] == L'x' || body[0] == L'X');
    const std::size_t first = hex ? 1 : 0;
    // Rejects an empty body and a lone "x", which have no digits.
    if (body.size() == first)
        return 0;
    std::uint32_t value = 0;
    for (std::size_t i = first; i < body.size(); ++i) {
        const wchar_t c = body[i];
        std::uint32_t digit;
        if (c >= L'0' && c <= L'9')
            digit = static_cast<std::uint32_t>(c - L'0');
        else if (hex && c >= L'a' && c <= L'f')
            digit = static_cast<std::uint32_t>(c - L'a' + 10);
        else if (hex && c >= L'A' && c <= L'F')
            digit = static_cast<std::uint32_t>(c - L'A' + 10);
        else
            return 0;
        value = value * (hex ? 16 : 10) + digit;
        // Checked after each digit, so value is at most 0x10FFFF before the next multiplication
        // and cannot overflow 32 bits, however many digits follow.
        if (value > 0x10FFFF)
            return 0;
    }
    // Surrogate halves are not characters by themselves, so a reference to one is refused.
    if (value >= 0xD800 && value <= 0xDFFF)
        return 0;
    return value;
}

void AppendCodePoint(std::wstring& out, std::uint32_t codePoint)
{
    if (codePoint < 0x10000) {
        out += static_cast<wchar_t>(codePoint);
    } else {
        // Splits the code point into a UTF-16 surrogate pair: 0x1F600 leaves 0xF600, whose upper
        // bits 0x3D and lower bits 0x200 give 0xD83D and 0xDE00.
        codePoint -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (codePoint >> 10));
        out += static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
    }
}

} // namespace

// Decodes in one pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<".
std::wstring DecodeXmlEntities(const std::wstring& text)
{
    static const struct {
        const wchar_t* name;
        wchar_t character;
    } kNamed[] = {{L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}};
    // No reference body is longer ("#x" and six digits, with room for a few
    // leading zeros): the look for ";" stops there, so text full of "&"
    // still takes one pass.
    constexpr std::size_t kLongestBody = 16;

    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != L'&') {
            out += text[i++];
            continue;
        }
        std::size_t end = i + 1;
        // The distance end - i - 1 is the body's length so far; the loop gives up once it reaches
        // 17.
        while (end < text.size() && end - i - 1 <= kLongestBody && text[end] != L';')
            ++end;
        if (end < text.size() && text[end] == L';' && end - i - 1 <= kLongestBody) {
            const std::wstring body = text.substr(i + 1, end - i - 1);
            if (body.size() > 1 && body[0] == L'#') {
                // Zero means refused, so "&#0;" falls through and stays in the text as written.
                if (const std::uint32_t codePoint = NumericReference(body.substr(1))) {
                    AppendCodePoint(out, codePoint);
                    i = end + 1;
                    continue;
                }
            } else {
                bool named = false;
                for (const auto& entity : kNamed) {
                    if (body == entity.name) {
                        out += entity.character;
                        named = true;
                        break;
                    }
                }
                if (named) {
                    i = end + 1;
                    continue;
                }
            }
        }
        // An "&" that starts no known reference is copied alone, and the scan goes on with the
        // character after it.
        out += text[i++];
    }
    return out;
}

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
    // With "<string>" found at position 20, the text starts at 28.
    const std::size_t skipped = open == std::wstring::npos ? kSkippedWithoutString : open + kStringOpenLength;
    std::wstring tail = skipped < text.size() ? text.substr(skipped) : std::wstring();
    // Line breaks come before entities, so a backslash written as "&#92;" in front of an "n" stays
    // a backslash.
    if (decodeLineBreaks)
        tail = DecodeLineBreaks(tail);
    // The closing tag is looked for while entities are still encoded, so an escaped
    // "&lt;/string&gt;" inside the text does not end it early.
    const std::size_t close = tail.find(kStringClose);
    return close == std::wstring::npos ? std::wstring() : DecodeXmlEntities(tail.substr(0, close));
}
