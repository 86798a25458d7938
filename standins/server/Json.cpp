/*
 * Turns JSON text into Json values and back. Json::Parse hands the text to a Parser that lives for
 * one call and walks it with a single position, m_pos, by recursive descent; the first failure
 * sets m_error and returns false up through the calls, and ParseDocument adds the offset. In the
 * other direction Dump starts an empty string and DumpTo appends to it, calling itself for nested
 * values. Between the two, Push, Set, Find and the typed getters build and read values in memory.
 */
#include "Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

Json Json::MakeArray()
{
    Json value;
    value.m_type = Type::Array;
    return value;
}

Json Json::MakeObject()
{
    Json value;
    value.m_type = Type::Object;
    return value;
}

// A value that is not yet an array is replaced by an empty one first, so its old content is lost.
// The returned reference points into m_items and stays good until the next Push, which may move
// the items.
Json& Json::Push(Json value)
{
    if (m_type != Type::Array)
        *this = MakeArray();
    m_items.push_back(std::move(value));
    return m_items.back();
}

Json& Json::Set(const std::string& key, Json value)
{
    // The same rule as in Push: setting a member on a null, a number or an array turns it into an
    // object and drops what it held.
    if (m_type != Type::Object)
        *this = MakeObject();
    for (auto& member : m_members) {
        if (member.first == key) {
            member.second = std::move(value);
            return member.second;
        }
    }
    m_members.emplace_back(key, std::move(value));
    return m_members.back().second;
}

// A linear search that answers null for a missing name and also for a value that is not an object,
// so the getters below need no type check on the object itself. The pointer leads into m_members
// and may not outlive a Set that adds a member.
const Json* Json::Find(const std::string& key) const
{
    if (m_type != Type::Object)
        return nullptr;
    for (const auto& member : m_members)
        if (member.first == key)
            return &member.second;
    return nullptr;
}

std::string Json::GetString(const std::string& key, const std::string& fallback) const
{
    const Json* value = Find(key);
    return value && value->IsString() ? value->m_string : fallback;
}

double Json::GetNumber(const std::string& key, double fallback) const
{
    const Json* value = Find(key);
    // Nothing is converted: for {"id":"7"}, GetNumber("id", 0) gives 0, because the member is a
    // string.
    return value && value->IsNumber() ? value->m_number : fallback;
}

bool Json::GetBool(const std::string& key, bool fallback) const
{
    const Json* value = Find(key);
    return value && value->IsBool() ? value->m_bool : fallback;
}

namespace {

// Writes text as a quoted JSON string. Characters below 0x20 leave as escapes, so dumped output
// holds no raw line break and one message fits on one line.
void DumpString(const std::string& text, std::string& out)
{
    out += '"';
    // Unsigned, because with a signed char the UTF-8 bytes from 0x80 up would be negative and pass
    // the c < 0x20 test below.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

// Encodes one code point in one to four bytes, the lead byte telling the length. 0xE9 gives C3 A9
// (0xE9 >> 6 is 3, the low six bits are 0x29), and 0x20AC gives E2 82 AC.
void AppendUtf8(unsigned code, std::string& out)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    bool ParseDocument(Json& out, std::string& error)
    {
        if (!ParseValue(out, 0)) {
            error = m_error + " at offset " + std::to_string(m_pos);
            return false;
        }
        SkipSpace();
        // One value is the whole document: "{} {}" parses its first object and then fails here at
        // offset 3.
        if (m_pos != m_text.size()) {
            error = "trailing characters at offset " + std::to_string(m_pos);
            return false;
        }
        return true;
    }

private:
    bool Fail(const char* message)
    {
        m_error = message;
        return false;
    }

    void SkipSpace()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    bool Literal(const char* word)
    {
        size_t n = std::char_traits<char>::length(word);
        if (m_text.compare(m_pos, n, word) != 0)
            return false;
        m_pos += n;
        return true;
    }

    bool ParseValue(Json& out, int depth)
    {
        // The top value has depth 0 and an array or object adds one for its contents, so depth 64
        // still parses and 65 fails. The limit bounds the recursion and with it the stack that
        // nested input can use.
        if (depth > 64)
            return Fail("nesting too deep");
        SkipSpace();
        if (m_pos >= m_text.size())
            return Fail("unexpected end");
        char c = m_text[m_pos];
        if (c == '{')
            return ParseObject(out, depth);
        if (c == '[')
            return ParseArray(out, depth);
        if (c == '"') {
            std::string s;
            if (!ParseString(s))
                return false;
            out = Json(std::move(s));
            return true;
        }
        if (Literal("true")) {
            out = Json(true);
            return true;
        }
        if (Literal("false")) {
            out = Json(false);
            return true;
        }
        if (Literal("null")) {
            out = Json();
            return true;
        }
        return ParseNumber(out);
    }

    bool ParseNumber(Json& out)
    {
        size_t start = m_pos;
        if (m_pos < m_text.size() && (m_text[m_pos] == '-' || m_text[m_pos] == '+'))
            ++m_pos;
        bool digits = false;
        // Collects the characters a number may hold without checking their order; strtod then
        // judges the whole. "-12.5e3" gives -12500, while "1-2" is collected in full, strtod stops
        // at the minus sign and the test of *end reports a bad number.
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if ((c >= '0' && c <= '9'))
                digits = true;
            else if (c != '.' && c != 'e' && c != 'E' && c != '-' && c != '+')
                break;
            ++m_pos;
        }
        if (!digits)
            return Fail("unexpected character");
        std::string number = m_text.substr(start, m_pos - start);
        char* end = nullptr;
        double value = std::strtod(number.c_str(), &end);
        if (!end || *end)
            return Fail("bad number");
        out = Json(value);
        return true;
    }

    bool ParseHex4(unsigned& code)
    {
        if (m_pos + 4 > m_text.size())
            return Fail("short \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = m_text[m_pos++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= unsigned(c - 'A' + 10);
            else
                return Fail("bad \\u escape");
        }
        return true;
    }

    bool ParseString(std::string& out)
    {
        ++m_pos; // opening quote
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                break;
            char e = m_text[m_pos++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code;
                if (!ParseHex4(code))
                    return false;
                if (code >= 0xD800 && code < 0xDC00 && m_text.compare(m_pos, 2, "\\u") == 0) {
                    size_t save = m_pos;
                    m_pos += 2;
                    unsigned low;
                    if (!ParseHex4(low))
                        return false;
                    // If the second escape is no low surrogate, the position goes back to its
                    // backslash and the next round of the loop reads it on its own.
                    if (low >= 0xDC00 && low < 0xE000)
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    else
                        m_pos = save;
                }
                AppendUtf8(code, out);
                break;
            }
            default:
                return Fail("bad escape");
            }
        }
        return Fail("unterminated string");
    }

    bool ParseArray(Json& out, int depth)
    {
        ++m_pos;
        out = Json::MakeArray();
        SkipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            Json item;
            if (!ParseValue(item, depth + 1))
                return false;
            out.Push(std::move(item));
            SkipSpace();
            if (m_pos >= m_text.size())
                return Fail("unterminated array");
            char c = m_text[m_pos++];
            if (c == ']')
                return true;
            if (c != ',')
                return Fail("expected , or ]");
        }
    }

    bool ParseObject(Json& out, int depth)
    {
        ++m_pos;
        out = Json::MakeObject();
        SkipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != '"')
                return Fail("expected member name");
            std::string key;
            if (!ParseString(key))
                return false;
            SkipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != ':')
                return Fail("expected :");
            ++m_pos;
            Json value;
            if (!ParseValue(value, depth + 1))
                return false;
            // Set replaces, so of two members with the same name the later value wins:
            // {"a":1,"a":2} gives 2.
            out.Set(key, std::move(value));
            SkipSpace();
            if (m_pos >= m_text.size())
                return Fail("unterminated object");
            char c = m_text[m_pos++];
            if (c == '}')
                return true;
            if (c != ',')
                return Fail("expected , or }");
        }
    }

    // A reference, not a copy: the text must outlive the Parser, as it does in Json::Parse, where
    // the Parser lasts for one call.
    const std::string& m_text;
    size_t m_pos = 0;
    std::string m_error;
};

} // namespace

void Json::DumpTo(std::string& out) const
{
    switch (m_type) {
    case Type::Null:
        out += "null";
        break;
    case Type::Bool:
        out += m_bool ? "true" : "false";
        break;
    case Type::Number: {
        char buffer[40];
        // Whole numbers below 9.0e15 print without a fraction or an exponent, 3.0 as 3. The limit
        // stays under 2^53 (about 9.007e15), up to which a double holds integers exactly, and
        // keeps the cast within long long. Seventeen digits bring other doubles back unchanged;
        // infinities and NaN, which JSON cannot express, become null.
        if (std::isfinite(m_number) && m_number == std::floor(m_number) && std::fabs(m_number) < 9.0e15)
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(m_number));
        else if (std::isfinite(m_number))
            std::snprintf(buffer, sizeof buffer, "%.17g", m_number);
        else
            std::snprintf(buffer, sizeof buffer, "null");
        out += buffer;
        break;
    }
    case Type::String:
        DumpString(m_string, out);
        break;
    case Type::Array: {
        out += '[';
        bool first = true;
        for (const auto& item : m_items) {
            if (!first)
                out += ',';
            first = false;
            item.DumpTo(out);
        }
        out += ']';
        break;
    }
    case Type::Object: {
        out += '{';
        bool first = true;
        for (const auto& member : m_members) {
            if (!first)
                out += ',';
            first = false;
            DumpString(member.first, out);
            out += ':';
            member.second.DumpTo(out);
        }
        out += '}';
        break;
    }
    }
}

std::string Json::Dump() const
{
    std::string out;
    DumpTo(out);
    return out;
}

// On failure error says why, and out may hold a half-filled array or object. On success error is
// left as it was; RunCommandLine counts on that when it reports a command that parsed but is not
// an object.
bool Json::Parse(const std::string& text, Json& out, std::string& error)
{
    return Parser(text).ParseDocument(out, error);
}
