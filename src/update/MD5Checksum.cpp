/*
 * Computes an MD5 digest from bytes that arrive in pieces of any size. MD5Update counts the bits,
 * fills a 64-byte buffer and passes each full block to Transform, which mixes it into the four
 * state words; a remainder waits in the buffer for the next call. MD5Final feeds the padding and
 * the length through MD5Update as well, then writes the state out as 16 bytes, which FormatDigest
 * turns into text. The order is construct, update as often as needed, finish once.
 */
#include "update/MD5Checksum.h"

#include <bit>
#include <cstring>

namespace {

// Input words and the bit count are little-endian whatever the host is.
inline std::uint32_t LoadLE32(const unsigned char* p) noexcept
{
    // The copy works for a pointer of any alignment, which matters because Transform also reads
    // blocks straight from the caller's input.
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    }
}

inline void StoreLE32(unsigned char* p, std::uint32_t v) noexcept
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// The four auxiliary functions of RFC 1321, in forms that are exactly equal
// but keep the chain through the previous step short.
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept
{
    // Each bit of x chooses: where it is 1 the two z terms cancel and y remains, where it is 0 the
    // result is z.
    return z ^ (x & (y ^ z));
}
// The two halves of G have no bit in common, so their sum is their OR; the
// half without x can be computed before x (the step just finished) is known.
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept
{
    return (z & x) + (~z & y);
}
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept
{
    return x ^ y ^ z;
}
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept
{
    return y ^ (x | ~z);
}

// One of the 64 steps. It changes only a; b, c and d are read, and the sums wrap modulo 2^32.
template <std::uint32_t (*Fn)(std::uint32_t, std::uint32_t, std::uint32_t)>
inline void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x, int s,
                 std::uint32_t t) noexcept
{
    // Word and constant first: only the function waits for b.
    a += x + t;
    a += Fn(b, c, d);
    a = b + std::rotl(a, s);
}

// The other 63 bytes are zero. The longest padding MD5Final asks for is 64 bytes, so the array is
// just long enough.
const unsigned char kPadding[64] = {0x80};

} // namespace

CMD5Checksum::CMD5Checksum() noexcept
    : m_buffer{},
      m_count{0, 0},
      m_state{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u}
{
}

void CMD5Checksum::Transform(const unsigned char block[64]) noexcept
{
    // The block is copied into words first because every round reads all sixteen, each round in
    // another order.
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE32(block + 4 * i);

    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];

    // Round 1
    Step<F>(a, b, c, d, x[0], 7, 0xd76aa478u);
    // The variables trade places in the calls instead of being moved: the word to change stands
    // first, and after four steps the order is a, b, c, d again.
    Step<F>(d, a, b, c, x[1], 12, 0xe8c7b756u);
    Step<F>(c, d, a, b, x[2], 17, 0x242070dbu);
    Step<F>(b, c, d, a, x[3], 22, 0xc1bdceeeu);
    Step<F>(a, b, c, d, x[4], 7, 0xf57c0fafu);
    Step<F>(d, a, b, c, x[5], 12, 0x4787c62au);
    Step<F>(c, d, a, b, x[6], 17, 0xa8304613u);
    Step<F>(b, c, d, a, x[7], 22, 0xfd469501u);
    Step<F>(a, b, c, d, x[8], 7, 0x698098d8u);
    Step<F>(d, a, b, c, x[9], 12, 0x8b44f7afu);
    Step<F>(c, d, a, b, x[10], 17, 0xffff5bb1u);
    Step<F>(b, c, d, a, x[11], 22, 0x895cd7beu);
    Step<F>(a, b, c, d, x[12], 7, 0x6b901122u);
    Step<F>(d, a, b, c, x[13], 12, 0xfd987193u);
    Step<F>(c, d, a, b, x[14], 17, 0xa679438eu);
    Step<F>(b, c, d, a, x[15], 22, 0x49b40821u);

    // Round 2
    Step<G>(a, b, c, d, x[1], 5, 0xf61e2562u);
    // The word index goes up by 5 modulo 16 in this round: 1, 6, 11, 0, and so on.
    Step<G>(d, a, b, c, x[6], 9, 0xc040b340u);
    Step<G>(c, d, a, b, x[11], 14, 0x265e5a51u);
    Step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aau);
    Step<G>(a, b, c, d, x[5], 5, 0xd62f105du);
    Step<G>(d, a, b, c, x[10], 9, 0x02441453u);
    Step<G>(c, d, a, b, x[15], 14, 0xd8a1e681u);
    Step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8u);
    Step<G>(a, b, c, d, x[9], 5, 0x21e1cde6u);
    Step<G>(d, a, b, c, x[14], 9, 0xc33707d6u);
    Step<G>(c, d, a, b, x[3], 14, 0xf4d50d87u);
    Step<G>(b, c, d, a, x[8], 20, 0x455a14edu);
    Step<G>(a, b, c, d, x[13], 5, 0xa9e3e905u);
    Step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8u);
    Step<G>(c, d, a, b, x[7], 14, 0x676f02d9u);
    Step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8au);

    // Round 3
    Step<H>(a, b, c, d, x[5], 4, 0xfffa3942u);
    // Here the index goes up by 3 modulo 16, starting at 5: 5, 8, 11, 14, 1.
    Step<H>(d, a, b, c, x[8], 11, 0x8771f681u);
    Step<H>(c, d, a, b, x[11], 16, 0x6d9d6122u);
    Step<H>(b, c, d, a, x[14], 23, 0xfde5380cu);
    Step<H>(a, b, c, d, x[1], 4, 0xa4beea44u);
    Step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9u);
    Step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60u);
    Step<H>(b, c, d, a, x[10], 23, 0xbebfbc70u);
    Step<H>(a, b, c, d, x[13], 4, 0x289b7ec6u);
    Step<H>(d, a, b, c, x[0], 11, 0xeaa127fau);
    Step<H>(c, d, a, b, x[3], 16, 0xd4ef3085u);
    Step<H>(b, c, d, a, x[6], 23, 0x04881d05u);
    Step<H>(a, b, c, d, x[9], 4, 0xd9d4d039u);
    Step<H>(d, a, b, c, x[12], 11, 0xe6db99e5u);
    Step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8u);
    Step<H>(b, c, d, a, x[2], 23, 0xc4ac5665u);

    // Round 4
    Step<I>(a, b, c, d, x[0], 6, 0xf4292244u);
    // Here the index goes up by 7 modulo 16, starting at 0: 0, 7, 14, 5.
    Step<I>(d, a, b, c, x[7], 10, 0x432aff97u);
    Step<I>(c, d, a, b, x[14], 15, 0xab9423a7u);
    Step<I>(b, c, d, a, x[5], 21, 0xfc93a039u);
    Step<I>(a, b, c, d, x[12], 6, 0x655b59c3u);
    Step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92u);
    Step<I>(c, d, a, b, x[10], 15, 0xffeff47du);
    Step<I>(b, c, d, a, x[1], 21, 0x85845dd1u);
    Step<I>(a, b, c, d, x[8], 6, 0x6fa87e4fu);
    Step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0u);
    Step<I>(c, d, a, b, x[6], 15, 0xa3014314u);
    Step<I>(b, c, d, a, x[13], 21, 0x4e0811a1u);
    Step<I>(a, b, c, d, x[4], 6, 0xf7537e82u);
    Step<I>(d, a, b, c, x[11], 10, 0xbd3af235u);
    Step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bbu);
    Step<I>(b, c, d, a, x[9], 21, 0xeb86d391u);

    // Added to the old state, not stored over it, so the result depends on all blocks so far and
    // on their order.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMD5Checksum::MD5Update(const unsigned char* input, std::size_t length) noexcept
{
    // Bytes already waiting in the buffer, from the bit count.
    std::size_t index = (m_count[0] >> 3) & 0x3f;

    // The bit count is 8 * length modulo 2^64, the carry going into the high word.
    const std::uint32_t lowBits = static_cast<std::uint32_t>(length << 3);
    m_count[0] += lowBits;
    // A sum below what was added has wrapped: 0xfffffff8 plus 16 bits gives 8, which is less than
    // 16, so one is carried.
    if (m_count[0] < lowBits)
        ++m_count[1];
    // These are the bits that the shift by 3 pushed out of the low word. They are nonzero only for
    // a single call of 512 MiB or more.
    m_count[1] += static_cast<std::uint32_t>(static_cast<std::uint64_t>(length) >> 29);

    // Between 1 and 64, so an empty input never enters the branch below.
    const std::size_t partLen = 64 - index;
    std::size_t i = 0;
    if (length >= partLen) {
        std::memcpy(m_buffer + index, input, partLen);
        Transform(m_buffer);
        // Runs while a full block is left. With 10 bytes waiting and 200 new ones, 54 fill the
        // buffer, blocks start at 54 and 118, and the 18 bytes from 182 on are kept.
        for (i = partLen; i + 63 < length; i += 64)
            Transform(input + i);
        // The buffered block has been used, so the remainder goes to the start of the buffer.
        index = 0;
    }
    if (length > i)
        std::memcpy(m_buffer + index, input + i, length - i);
}

void CMD5Checksum::MD5Final(unsigned char digest[kDigestSize]) noexcept
{
    // Keep the message length before the padding changes it.
    unsigned char bits[8];
    StoreLE32(bits, m_count[0]);
    StoreLE32(bits + 4, m_count[1]);

    // Pad with 0x80 and zeros up to 56 modulo 64, then the length.
    const std::size_t index = (m_count[0] >> 3) & 0x3f;
    // The marker byte is always added, so there is at least one byte of padding: 55 waiting bytes
    // take 1, while 56 leave no room for the length and take 64, running into another block.
    const std::size_t padLen = (index < 56) ? (56 - index) : (120 - index);
    MD5Update(kPadding, padLen);
    // These 8 bytes complete the last block, so Transform has run on everything before the state
    // is read below.
    MD5Update(bits, 8);

    for (int i = 0; i < 4; ++i)
        StoreLE32(digest + 4 * i, m_state[i]);
}

std::wstring CMD5Checksum::FormatDigest(const unsigned char digest[kDigestSize])
{
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring text(2 * kDigestSize, L'0');
    for (std::size_t i = 0; i < kDigestSize; ++i) {
        // The high half of the byte comes first: 0x3a is written as "3a".
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 0x0f];
    }
    return text;
}
