// What every fuzz target shares: turning the fuzzer's bytes into the
// client's texts, and a check that stops the run with the failed property.
//
// Texts on Windows are UTF-16 code units. Inputs are read as UTF-8, so that
// the seed corpora stay readable, but permissively: surrogates encoded in
// three bytes are kept as lone units, and every byte that starts no valid
// sequence becomes the unit 0xDC00 + byte. So every 16-bit unit can be
// reached, and nothing above 0xFFFF ever appears in a text (as on Windows,
// where wchar_t holds 16 bits).
//
// Inputs with several texts separate them with the byte 0xFF, which occurs
// in no UTF-8 text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);            \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace fuzz {

inline std::wstring WideFromBytes(const std::uint8_t* data, std::size_t size)
{
    std::wstring out;
    out.reserve(size);
    auto continuation = [&](std::size_t at) { return at < size && (data[at] & 0xC0) == 0x80; };
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t b = data[i];
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF && continuation(i + 1)) {
            out += static_cast<wchar_t>(((b & 0x1F) << 6) | (data[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        if (b >= 0xE0 && b <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
            const unsigned unit = ((b & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F);
            if (unit >= 0x800) {
                out += static_cast<wchar_t>(unit);
                i += 3;
                continue;
            }
        }
        if (b >= 0xF0 && b <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            const unsigned point = ((b & 0x07) << 18) | ((data[i + 1] & 0x3F) << 12) |
                                   ((data[i + 2] & 0x3F) << 6) | (data[i + 3] & 0x3F);
            if (point >= 0x10000 && point <= 0x10FFFF) {
                out += static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
                out += static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
                i += 4;
                continue;
            }
        }
        out += static_cast<wchar_t>(0xDC00 + b);
        ++i;
    }
    return out;
}

// Up to `count` texts separated by 0xFF bytes; the last one takes the rest,
// later separators included. Missing texts are empty.
inline std::vector<std::wstring> SplitTexts(const std::uint8_t* data, std::size_t size, std::size_t count)
{
    std::vector<std::wstring> texts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < size && texts.size() + 1 < count; ++i) {
        if (data[i] == 0xFF) {
            texts.push_back(WideFromBytes(data + start, i - start));
            start = i + 1;
        }
    }
    texts.push_back(WideFromBytes(data + start, size - start));
    texts.resize(count);
    return texts;
}

inline bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0 && text.size() >= prefix.size();
}

inline bool EndsWith(const std::wstring& text, const std::wstring& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace fuzz
