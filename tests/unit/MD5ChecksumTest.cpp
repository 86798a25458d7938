#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "update/MD5Checksum.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

// Lower-case letters a..z repeating: distinct bytes, so a dropped or doubled
// byte changes the digest.
std::vector<unsigned char> Alphabet(std::size_t n)
{
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>('a' + i % 26);
    return v;
}

std::wstring Digest(const std::vector<unsigned char>& data, const std::vector<std::size_t>& chunks = {})
{
    CMD5Checksum context;
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < data.size(); ++i) {
        std::size_t n = chunks.empty() ? data.size() : chunks[i % chunks.size()];
        if (n > data.size() - pos)
            n = data.size() - pos;
        context.MD5Update(data.data() + pos, n);
        pos += n;
    }
    unsigned char digest[CMD5Checksum::kDigestSize];
    context.MD5Final(digest);
    return CMD5Checksum::FormatDigest(digest);
}

struct Vector {
    const char* name;
    std::vector<unsigned char> input;
    const wchar_t* digest; // md5sum's output for the same bytes
};

} // namespace

TEST(MD5Checksum, KnownDigests)
{
    const Vector cases[] = {
        // The RFC 1321 test suite.
        {"empty", Bytes(""), L"d41d8cd98f00b204e9800998ecf8427e"},
        {"a", Bytes("a"), L"0cc175b9c0f1b6a831c399e269772661"},
        {"abc", Bytes("abc"), L"900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", Bytes("message digest"), L"f96b697d7cb7938d525a2f31aaf161d0"},
        {"alphabet", Bytes("abcdefghijklmnopqrstuvwxyz"), L"c3fcd3d76192e4007dfb496cca67e13b"},
        {"alphanumeric", Bytes("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
         L"d174ab98d277d9f5a5611c2c9f419d9f"},
        {"digits x8",
         Bytes("1234567890123456789012345678901234567890"
               "1234567890123456789012345678901234567890"),
         L"57edf4a22be3c955ac49da2e2107b67a"},
        // Trailer boundaries: the length still fits after 0x80 (55), it
        // does not (56), one short of a block, a block, one over.
        {"55 bytes", Alphabet(55), L"0d7ae056b2f015cd7dc67494efd658f1"},
        {"56 bytes", Alphabet(56), L"31fcfb5165169eb55898e7e4cf34d19a"},
        {"63 bytes", Alphabet(63), L"1b30c0670c15e7da3c2ba7bce77ebe99"},
        {"64 bytes", Alphabet(64), L"a2eaf6295c32adc403865fd96a2f182b"},
        {"65 bytes", Alphabet(65), L"eba2cce0ca8df47e62414a736b3105a2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Digest(c.input), c.digest) << c.name;
}

TEST(MD5Checksum, ChunkingDoesNotChangeTheDigest)
{
    std::vector<unsigned char> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 31 + 7);
    const std::wstring expected = L"2b1e78d5765de9e10495a01412a1cf22"; // md5sum
    ASSERT_EQ(Digest(data), expected);

    // Chunk patterns (repeated) that start, end and cross blocks everywhere,
    // including empty updates.
    const std::vector<std::vector<std::size_t>> patterns = {
        {1}, {3}, {63}, {64}, {65}, {127}, {0, 7, 0, 57, 200}, {55, 1, 8}, {999, 1},
    };
    for (const auto& pattern : patterns) {
        EXPECT_EQ(Digest(data, pattern), expected)
            << "first chunk " << pattern[0] << ", " << pattern.size() << " sizes";
    }
}

TEST(MD5Checksum, FormatWritesTwoLowerCaseDigitsPerByte)
{
    const unsigned char digest[CMD5Checksum::kDigestSize] = {0x00, 0x01, 0x0f, 0x10, 0xab, 0xff, 0x00, 0x09,
                                                             0x90, 0x0a, 0xa0, 0x00, 0x00, 0x00, 0x00, 0x05};
    EXPECT_EQ(CMD5Checksum::FormatDigest(digest), L"00010f10abff0009"
                                                  L"900aa00000000005");

    const unsigned char zeros[CMD5Checksum::kDigestSize] = {};
    EXPECT_EQ(CMD5Checksum::FormatDigest(zeros), std::wstring(32, L'0'));
}

TEST(MD5Checksum, DigestReadsAsksForFullChunksAndStopsAtTheFirstEmptyRead)
{
    // A source that hands out fewer bytes than asked at times (as a pipe or
    // a file's last read would) and would go on after its first empty read.
    const std::vector<unsigned char> data = Alphabet(3000);
    const std::vector<std::size_t> gives = {1024, 100, 1024, 0, 852};
    std::vector<std::size_t> asked;
    std::size_t pos = 0;
    const std::wstring text = CMD5Checksum::DigestReads([&](unsigned char* buffer, std::size_t count) {
        const std::size_t n = gives.at(asked.size());
        asked.push_back(count);
        std::copy(data.begin() + pos, data.begin() + pos + n, buffer);
        pos += n;
        return n;
    });

    EXPECT_EQ(asked, std::vector<std::size_t>(4, CMD5Checksum::kReadChunk));
    const std::vector<unsigned char> digested(data.begin(), data.begin() + 2148);
    EXPECT_EQ(text, Digest(digested));
}
