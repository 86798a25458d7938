/*
 * Turns a PNG held in memory into premultiplied BGRA pixels, or into nothing when a step fails.
 * DecodePngPixels walks the chunks, checks their CRCs and joins the IDAT bodies into one stream.
 * InflateZlib expands that stream into rows that each begin with a filter byte, Unfilter restores
 * the rows in place, and a last loop reorders and premultiplies the colours. The header must come
 * first because it fixes the exact size of the inflated data. One BitSource and one Output pass
 * through all blocks, so each block goes on where the one before it stopped.
 */
#include "frame/PngPixels.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;

// -- inflate (RFC 1950 and 1951) ----------------------------------------------

// Bits come lowest first; whole bytes are loaded ahead into a 64-bit buffer.
class BitSource {
public:
    BitSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    void Refill()
    {
        // A byte is added only while at most 56 bits are held, so the count never passes 64.
        // Unless the input runs out, at least 57 bits are ready afterwards. Above the held bits
        // the buffer is zero, which the OR relies on.
        while (m_count <= 56 && m_pos < m_size) {
            m_buffer |= static_cast<std::uint64_t>(m_data[m_pos++]) << m_count;
            m_count += 8;
        }
    }
    int Count() const { return m_count; }
    std::uint32_t Peek() const { return static_cast<std::uint32_t>(m_buffer); }
    void Drop(int count)
    {
        // The caller must hold at least `count` bits; a negative count would spoil every later
        // shift.
        m_buffer >>= count;
        m_count -= count;
    }

    // `count` (at most 16) bits; false when the data ends.
    bool Bits(int count, std::uint32_t& value)
    {
        // A count of 0 succeeds even at the end of the data and gives 0, so codes without extra
        // bits need no special case.
        if (m_count < count)
            Refill();
        if (m_count < count)
            return false;
        value = Peek() & ((1u << count) - 1u);
        Drop(count);
        return true;
    }

    // Bytes are loaded whole, so the remainder is what is left of the byte being read: with 61
    // bits held, 5 are dropped and 7 whole bytes stay.
    void AlignToByte() { Drop(m_count % 8); }

    // `count` whole bytes after AlignToByte, appended at `out`.
    bool Bytes(std::size_t count, std::uint8_t* out)
    {
        // Bytes that were loaded ahead come out of the buffer first, and only the rest is copied
        // from the input. If any are still wanted after this loop, the aligned buffer is empty, so
        // no byte is skipped or taken twice. On failure some bytes may already have been written.
        for (; count > 0 && m_count >= 8; --count) {
            *out++ = static_cast<std::uint8_t>(m_buffer);
            Drop(8);
        }
        if (m_size - m_pos < count)
            return false;
        std::memcpy(out, m_data + m_pos, count);
        m_pos += count;
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::uint64_t m_buffer = 0;
    int m_count = 0;
};

constexpr int kMostBits = 15;
constexpr int kFastBits = 9;

// A canonical Huffman code: how many codes of each length and the symbols in
// code order, and a table that decodes the codes of up to kFastBits bits at
// once: (symbol + 1) << 4 | length, 0 for a longer code.
struct Huffman {
    // Slot 0 counts the symbols that have no code.
    std::array<std::uint16_t, kMostBits + 1> count{};
    std::array<std::uint16_t, 320> symbol{};
    std::array<std::uint16_t, 1u << kFastBits> fast{};
};

// 0 for a complete code, above 0 for an incomplete one, below 0 for one
// with more codes than its lengths allow.
int BuildHuffman(Huffman& code, const std::uint8_t* lengths, int symbols)
{
    // When no symbol has a code, the result is 0 and the tables stay empty, so DecodeSymbol fails
    // on the first symbol asked for.
    code.count.fill(0);
    code.fast.fill(0);
    for (int s = 0; s < symbols; ++s)
        ++code.count[lengths[s]];
    if (code.count[0] == symbols)
        return 0;
    // `left` is the number of codes still free at the current length: each further bit doubles it,
    // and each code used takes one away. Lengths 1, 2, 2 give 1, then 0, a complete code; lengths
    // 1, 2 leave 1 free at length 2, which grows to 8192 by length 15.
    int left = 1;
    for (int length = 1; length <= kMostBits; ++length) {
        left <<= 1;
        left -= code.count[length];
        if (left < 0)
            return left;
    }
    std::array<std::uint16_t, kMostBits + 1> offset{};
    std::array<std::uint32_t, kMostBits + 1> next{};
    std::uint32_t first = 0;
    for (int length = 1; length <= kMostBits; ++length) {
        // The first code of a length follows the last one of the length before, with a 0 bit
        // appended. For symbols 0, 1, 2 with lengths 2, 1, 2, symbol 1 gets code 0, symbol 0 gets
        // 10 and symbol 2 gets 11, and `symbol` holds 1, 0, 2. Length 1 leaves out count[0], since
        // those symbols take no code.
        first = (first + (length > 1 ? code.count[length - 1] : 0)) << 1;
        next[length] = first;
        if (length < kMostBits)
            offset[length + 1] = static_cast<std::uint16_t>(offset[length] + code.count[length]);
    }
    for (int s = 0; s < symbols; ++s) {
        const int length = lengths[s];
        if (length == 0)
            continue;
        // Going through the symbols in rising order gives codes of one length in rising order too;
        // DecodeSymbol relies on that when it turns a code's distance from the first into an
        // index.
        code.symbol[offset[length]++] = static_cast<std::uint16_t>(s);
        const std::uint32_t canonical = next[length]++;
        if (length > kFastBits)
            continue;
        // The stream sends a code's first bit lowest: index by the reversed code.
        std::uint32_t reversed = 0;
        for (int bit = 0; bit < length; ++bit)
            reversed |= ((canonical >> bit) & 1u) << (length - 1 - bit);
        // The bits above a short code belong to whatever follows it, so every index that ends in
        // the code gets the same entry. Code 10 of length 2 reverses to 01 and fills 1, 5, 9 and
        // so on, 128 of the 512 entries.
        for (std::uint32_t i = reversed; i < code.fast.size(); i += 1u << length)
            code.fast[i] = static_cast<std::uint16_t>(((s + 1) << 4) | length);
    }
    return left;
}

int DecodeSymbol(BitSource& in, const Huffman& code)
{
    // One refill covers the longest code of 15 bits. Near the end of the data the missing bits
    // read as zeros and may seem to match a code, which is why the length found is compared with
    // Count before anything is dropped.
    in.Refill();
    const std::uint32_t bits = in.Peek();
    if (const std::uint16_t entry = code.fast[bits & ((1u << kFastBits) - 1u)]) {
        const int length = entry & 15;
        if (length > in.Count())
            return -1;
        in.Drop(length);
        return (entry >> 4) - 1;
    }
    // A longer code, a bit at a time.
    int canonical = 0;
    // `first` is the first code of the current length and `index` the number of symbols with
    // shorter codes. The walk starts again from the first bit, as nothing has been dropped yet.
    // With the codes 0, 10, 11 for symbols 1, 0, 2, the bits 1 and 0 miss at length 1, then meet
    // first = 2 and index = 1 at length 2, which gives symbol[1], that is 0.
    int first = 0;
    int index = 0;
    for (int length = 1; length <= kMostBits && length <= in.Count(); ++length) {
        canonical |= static_cast<int>((bits >> (length - 1)) & 1u);
        const int count = code.count[length];
        if (canonical - count < first) {
            in.Drop(length);
            return code.symbol[index + (canonical - first)];
        }
        index += count;
        first = (first + count) << 1;
        canonical <<= 1;
    }
    return -1;
}

// Indexed by the symbol less 257, with the extra bits added to the base: symbol 266 is index 9,
// base 13 with one extra bit, so a length of 13 or 14. The distance tables work the same way,
// indexed by the distance symbol itself.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Output of a fixed size, filled from the front.
struct Output {
    // Borrowed from the caller's buffer. What has been written also serves as the history that
    // matches copy from, across block borders.
    std::uint8_t* data;
    std::size_t size;
    std::size_t written = 0;
};

// One block's literals and matches, up to the end-of-block symbol.
bool InflateCodes(BitSource& in, Output& out, const Huffman& lengths, const Huffman& distances)
{
    for (;;) {
        int symbol = DecodeSymbol(in, lengths);
        if (symbol < 0)
            return false;
        if (symbol < 256) {
            // Data that would run past the expected size is refused, not cut short.
            if (out.written == out.size)
                return false;
            out.data[out.written++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        if (symbol == 256)
            return true;
        symbol -= 257;
        // The fixed code has symbols 286 and 287, which stand for no length and would index past
        // the tables.
        if (symbol >= static_cast<int>(kLengthBase.size()))
            return false;
        std::uint32_t extra = 0;
        if (!in.Bits(kLengthExtra[symbol], extra))
            return false;
        const std::size_t length = kLengthBase[symbol] + extra;
        symbol = DecodeSymbol(in, distances);
        if (symbol < 0 || symbol >= static_cast<int>(kDistanceBase.size()))
            return false;
        if (!in.Bits(kDistanceExtra[symbol], extra))
            return false;
        const std::size_t distance = kDistanceBase[symbol] + extra;
        // Both tests come before any pointer is formed: a match may not reach back before the
        // start of the output, nor run past its end.
        if (distance > out.written || out.size - out.written < length)
            return false;
        std::uint8_t* to = out.data + out.written;
        const std::uint8_t* from = to - distance;
        out.written += length;
        // A match shorter ago than it is long repeats its first `distance`
        // bytes: each copy doubles what the next may take.
        for (std::size_t left = length; left > 0;) {
            // `from` stays put while `to` moves on, so source and target never overlap in the
            // memcpy. Distance 3 and length 10 copy 3, then 6, then 1 byte.
            const std::size_t step = std::min(left, static_cast<std::size_t>(to - from));
            std::memcpy(to, from, step);
            to += step;
            left -= step;
        }
    }
}

bool InflateFixed(BitSource& in, Output& out)
{
    std::array<std::uint8_t, 288 + 30> lengths{};
    std::memset(lengths.data(), 8, 144);
    std::memset(lengths.data() + 144, 9, 112);
    std::memset(lengths.data() + 256, 7, 24);
    std::memset(lengths.data() + 280, 8, 8);
    std::memset(lengths.data() + 288, 5, 30);
    Huffman literal;
    Huffman distance;
    // The results are not needed, as the lengths are constant. The 30 distance codes leave two of
    // the 32 five-bit patterns free, and DecodeSymbol returns -1 for those.
    BuildHuffman(literal, lengths.data(), 288);
    BuildHuffman(distance, lengths.data() + 288, 30);
    return InflateCodes(in, out, literal, distance);
}

bool InflateDynamic(BitSource& in, Output& out)
{
    std::uint32_t literals = 0;
    std::uint32_t distances = 0;
    std::uint32_t codeLengths = 0;
    if (!in.Bits(5, literals) || !in.Bits(5, distances) || !in.Bits(4, codeLengths))
        return false;
    literals += 257;
    distances += 1;
    codeLengths += 4;
    // Five bits could give up to 288 and 32; these limits also keep the sum within the 316 entries
    // of `lengths`.
    if (literals > 286 || distances > 30)
        return false;

    constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
    // Used twice: first for the 19 lengths of the length code, where those not sent stay 0, then
    // for the block's own lengths. At least 258 of these are read, so none of the first 19 values
    // is left over.
    std::array<std::uint8_t, 286 + 30> lengths{};
    for (std::uint32_t i = 0; i < codeLengths; ++i) {
        std::uint32_t length = 0;
        if (!in.Bits(3, length))
            return false;
        lengths[kOrder[i]] = static_cast<std::uint8_t>(length);
    }
    Huffman lengthCode;
    if (BuildHuffman(lengthCode, lengths.data(), 19) != 0)
        return false;

    const std::uint32_t total = literals + distances;
    std::uint32_t filled = 0;
    // Literal and distance lengths form one run, so a repeat may cross from the first set into the
    // second. Symbol 16 with extra bits 2 repeats the previous length 5 times; symbol 18 writes 11
    // to 138 zeros.
    while (filled < total) {
        const int symbol = DecodeSymbol(in, lengthCode);
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            lengths[filled++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        std::uint32_t times = 0;
        if (symbol == 16) {
            if (filled == 0 || !in.Bits(2, times))
                return false;
            repeated = lengths[filled - 1];
            times += 3;
        } else if (symbol == 17) {
            if (!in.Bits(3, times))
                return false;
            times += 3;
        } else {
            if (!in.Bits(7, times))
                return false;
            times += 11;
        }
        // A repeat must end within the run; without this test it could write past the array.
        if (total - filled < times)
            return false;
        while (times-- > 0)
            lengths[filled++] = repeated;
    }
    // Without a code for 256 the block could never end properly.
    if (lengths[256] == 0)
        return false;

    // An incomplete code is allowed only when it has a single symbol.
    Huffman literal;
    Huffman distance;
    const int literalLeft = BuildHuffman(literal, lengths.data(), static_cast<int>(literals));
    if (literalLeft < 0 || (literalLeft > 0 && literals - literal.count[0] != 1))
        return false;
    // Having no distance codes at all also gives 0 and is accepted: such a block can hold only
    // literals, and a match in it fails in InflateCodes.
    const int distanceLeft = BuildHuffman(distance, lengths.data() + literals, static_cast<int>(distances));
    if (distanceLeft < 0 || (distanceLeft > 0 && distances - distance.count[0] != 1))
        return false;
    return InflateCodes(in, out, literal, distance);
}

std::uint32_t ReadBigEndian(const std::uint8_t* at)
{
    return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
           (static_cast<std::uint32_t>(at[2]) << 8) | at[3];
}

// A zlib stream that inflates to exactly `expected` bytes.
bool InflateZlib(const Bytes& stream, std::size_t expected, Bytes& raw)
{
    // Two header bytes and the four of the closing checksum are the least a stream can have.
    if (stream.size() < 6)
        return false;
    const unsigned method = stream[0];
    const unsigned flags = stream[1];
    // Requires deflate with a window of at most 32 KB, a header divisible by 31 and no preset
    // dictionary. The bytes 0x78 0x9C pass: 0x789C is 30876, or 996 times 31.
    if ((method & 0x0F) != 8 || (method >> 4) > 7 || ((method << 8) | flags) % 31 != 0 || (flags & 0x20))
        return false;
    BitSource in(stream.data() + 2, stream.size() - 2);
    // Sized before Output takes its address; resizing it later could leave that pointer dangling.
    raw.resize(expected);
    Output out{raw.data(), raw.size()};
    std::uint32_t last = 0;
    do {
        std::uint32_t type = 0;
        if (!in.Bits(1, last) || !in.Bits(2, type))
            return false;
        bool ok = false;
        if (type == 0) {
            in.AlignToByte();
            std::uint32_t length = 0;
            std::uint32_t complement = 0;
            // The order matters: the length is checked against its complement and then against the
            // room left before a byte is copied. Bytes knows nothing of Output, so `written` is
            // moved on separately.
            ok = in.Bits(16, length) && in.Bits(16, complement) && length == (~complement & 0xFFFFu) &&
                 out.size - out.written >= length && in.Bytes(length, out.data + out.written);
            out.written += ok ? length : 0;
        } else if (type == 1) {
            ok = InflateFixed(in, out);
        } else if (type == 2) {
            ok = InflateDynamic(in, out);
        }
        if (!ok)
            return false;
    } while (!last);
    // The stream's own checksum is not summed again: every chunk it came in
    // passed its CRC, and the output is exactly as long as the rows.
    return out.written == expected;
}

// -- PNG ----------------------------------------------------------------------

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size)
{
    // Built on the first call and then kept; entry n is the effect of shifting the byte n through
    // the polynomial, which lets the loop below take a byte at a time.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

int Paeth(int left, int up, int upLeft)
{
    // The estimate is left + up - upLeft, and these are its distances from the three neighbours
    // with the common terms cancelled. The nearest wins, and ties go to left, then up. With left
    // 50, up 60 and upLeft 55 the estimate is 55, so upLeft is chosen.
    const int toLeft = std::abs(up - upLeft);
    const int toUp = std::abs(left - upLeft);
    const int toUpLeft = std::abs(left + up - 2 * upLeft);
    const int nearer = toUp <= toUpLeft ? up : upLeft;
    return toLeft <= toUp && toLeft <= toUpLeft ? left : nearer;
}

// Undoes each row's filter in place; rows are `stride` bytes after their
// filter byte.
bool Unfilter(Bytes& raw, std::size_t stride, std::size_t rows, std::size_t pixelBytes)
{
    // Stands in for the row above the first one. After that `previous` is the row just restored,
    // so the rows must be handled from the top down.
    const Bytes zeros(stride, 0);
    const std::uint8_t* previous = zeros.data();
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* row = raw.data() + y * (stride + 1);
        const std::uint8_t filter = row[0];
        ++row;
        switch (filter) {
        case 0:
            break;
        case 1:
            // The first pixel has no left neighbour and stays as it is. The loop must run
            // forwards, as it adds bytes already restored; the cast keeps each sum modulo 256.
            for (std::size_t i = pixelBytes; i < stride; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + row[i - pixelBytes]);
            break;
        case 2:
            for (std::size_t i = 0; i < stride; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + previous[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < pixelBytes; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + (previous[i] >> 1));
            for (std::size_t i = pixelBytes; i < stride; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - pixelBytes] + previous[i]) >> 1));
            break;
        case 4:
            // At the left edge both left and upLeft count as 0, and Paeth(0, up, 0) is always
            // `up`, so a plain addition is enough.
            for (std::size_t i = 0; i < pixelBytes; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + previous[i]);
            for (std::size_t i = pixelBytes; i < stride; ++i)
                row[i] = static_cast<std::uint8_t>(
                    row[i] + Paeth(row[i - pixelBytes], previous[i], previous[i - pixelBytes]));
            break;
        default:
            return false;
        }
        previous = row;
    }
    return true;
}

bool ChunkIs(const std::uint8_t* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

} // namespace

std::optional<PngPixels> DecodePngPixels(const std::uint8_t* data, std::size_t size, std::size_t mostPixels)
{
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data || size < sizeof(kSignature) || std::memcmp(data, kSignature, sizeof(kSignature)) != 0)
        return std::nullopt;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t pixelBytes = 0;
    Bytes stream;
    bool ended = false;
    for (std::size_t at = sizeof(kSignature); !ended;) {
        // Length, type and CRC take 12 bytes even in an empty chunk. `at` never passes `size`, so
        // the subtraction cannot wrap. A file without IEND ends up here and is refused.
        if (size - at < 12)
            return std::nullopt;
        const std::uint32_t length = ReadBigEndian(data + at);
        const std::uint8_t* type = data + at + 4;
        const std::uint8_t* body = data + at + 8;
        // The length is compared with what remains before the CRC is read from behind the body.
        // The CRC covers the four type bytes as well as the body.
        if (length > 0x7FFFFFFFu || size - at - 12 < length ||
            Crc32(type, length + 4u) != ReadBigEndian(body + length))
            return std::nullopt;
        const bool first = at == sizeof(kSignature);
        at += 12u + length;

        // Refuses both a first chunk that is not IHDR and an IHDR anywhere later, so the size
        // cannot change once it has been read.
        if (first != ChunkIs(type, "IHDR"))
            return std::nullopt;
        if (first) {
            if (length != 13)
                return std::nullopt;
            width = ReadBigEndian(body);
            height = ReadBigEndian(body + 4);
            const std::uint8_t depth = body[8], colour = body[9];
            // Depth 8, RGB or RGBA, the one compression and filter method,
            // not interlaced.
            if (depth != 8 || (colour != 2 && colour != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return std::nullopt;
            pixelBytes = colour == 6 ? 4 : 3;
            // The product is taken in 64 bits, so large sides cannot wrap round to a small number,
            // and the limit is applied before any row or pixel buffer is made.
            if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
                static_cast<std::uint64_t>(width) * height > mostPixels)
                return std::nullopt;
        } else if (ChunkIs(type, "IDAT")) {
            // The compressed stream may be split between chunks at any byte, so it is joined
            // before it is inflated.
            stream.insert(stream.end(), body, body + length);
        } else if (ChunkIs(type, "IEND")) {
            ended = true;
        } else if ((type[0] & 0x20) == 0 || ChunkIs(type, "tRNS") || ChunkIs(type, "gAMA") ||
                   ChunkIs(type, "iCCP") || ChunkIs(type, "sRGB") || ChunkIs(type, "cHRM")) {
            // A palette, another critical chunk or one that changes the
            // colours: the general decoder's business.
            return std::nullopt;
        }
    }

    // A row takes one byte more than its pixels, for the filter: at 10 RGBA pixels the stride is
    // 40, and 5 rows must inflate to exactly 205 bytes.
    const std::size_t stride = static_cast<std::size_t>(width) * pixelBytes;
    Bytes raw;
    if (!InflateZlib(stream, (stride + 1) * height, raw) || !Unfilter(raw, stride, height, pixelBytes))
        return std::nullopt;

    PngPixels pixels;
    pixels.width = static_cast<int>(width);
    pixels.height = static_cast<int>(height);
    pixels.bgra.resize(static_cast<std::size_t>(width) * height * 4);
    std::uint8_t* out = pixels.bgra.data();
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* in = raw.data() + y * (stride + 1) + 1;
        for (std::size_t x = 0; x < width; ++x, in += pixelBytes, out += 4) {
            const unsigned alpha = pixelBytes == 4 ? in[3] : 255u;
            // A shortcut with the same result, as (c * 255 + 127) / 255 is c.
            if (alpha == 255) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 255;
                continue;
            }
            // Adding 127 before the division rounds to the nearest: colour 200 at alpha 128 gives
            // 25727 / 255, that is 100. At alpha 0 every colour becomes 0.
            out[0] = static_cast<std::uint8_t>((in[2] * alpha + 127) / 255);
            out[1] = static_cast<std::uint8_t>((in[1] * alpha + 127) / 255);
            out[2] = static_cast<std::uint8_t>((in[0] * alpha + 127) / 255);
            out[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return pixels;
}
