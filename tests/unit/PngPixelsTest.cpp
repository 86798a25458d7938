// The picture reader against pictures zlib deflates here: every row filter,
// every kind of deflate block (stored, fixed, dynamic, run-length), a stream
// split over several chunks; and what it must refuse, so that the general
// decoder takes those pictures instead.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/PngPixels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The samples are packed without row padding, so a row takes width * channels bytes and FilterRows
// and Premultiplied can step through them by plain arithmetic.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 4; // 4: RGBA, 3: RGB
    Bytes samples;    // rows of RGB(A), top row first
};

// Opaque, transparent and half-covered pixels, with runs that deflate into
// matches and noise that does not.
Picture MakePicture(int width, int height, int channels, unsigned seed)
{
    Picture picture{width, height, channels, {}};
    // A fixed seed gives the same noise on each run with the same C library, so a failing case can
    // be repeated.
    std::srand(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blocks of five pixels, shifted from row to row: in row 0 the pixels 0 to 4 and 15 to
            // 19 are runs, in row 2 the pixels 5 to 9. A run in row 2 has the colour 2, 42, 82.
            // The rest is noise.
            const bool run = (x / 5 + y) % 3 == 0;
            for (int c = 0; c < 3; ++c)
                picture.samples.push_back(static_cast<std::uint8_t>(run ? 40 * c + y : std::rand()));
            if (channels == 4) {
                // Kind 0 is transparent, kind 1 opaque, and 2 and 3 take a random alpha. The pixel
                // at x = 2, y = 1 gives 4 % 4 = 0, so it is transparent but keeps its colour
                // samples, which premultiplying must turn to 0.
                const int kind = (x + 2 * y) % 4;
                picture.samples.push_back(static_cast<std::uint8_t>(kind == 0   ? 0
                                                                    : kind == 1 ? 255
                                                                                : std::rand()));
            }
        }
    }
    return picture;
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. The order
// of the comparisons settles ties, a before b before c, and must stay as it is. With a = 12, b =
// 6, c = 10 the estimate is 8, the distances are 4, 2 and 2, and b wins with 6.
std::uint8_t PaethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The rows with their filter bytes: row y takes filters[y % size].
Bytes FilterRows(const Picture& picture, const std::vector<int>& filters)
{
    const std::size_t stride = static_cast<std::size_t>(picture.width) * picture.channels;
    // The filters predict a byte from the same channel of the pixel to the left, so the step back
    // is a whole pixel, 4 or 3 bytes, not one byte.
    const std::size_t bpp = picture.channels;
    Bytes out;
    // The PNG filters treat the row above the first one as all zeros; this stands in for it, so
    // row 0 needs no case of its own.
    const Bytes zeros(stride, 0);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.samples.data() + y * stride;
        const std::uint8_t* up = y > 0 ? row - stride : zeros.data();
        // The list repeats down the picture: with {4, 1} the even rows use Paeth and the odd rows
        // use sub.
        const int filter = filters[y % filters.size()];
        out.push_back(static_cast<std::uint8_t>(filter));
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int c = i >= bpp ? up[i - bpp] : 0;
            // Worked out in int, so the average does not wrap: 200 and 100 give 150. The
            // neighbours are the unfiltered samples, which are what a reader has restored by the
            // time it reaches this byte.
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? up[i]
                                  : filter == 3 ? (a + up[i]) / 2
                                  : filter == 4 ? PaethPredictor(a, up[i], c)
                                                : 0;
            // The difference is kept modulo 256: sample 5 with prediction 10 is stored as 251, and
            // adding 10 back gives 5 again.
            out.push_back(static_cast<std::uint8_t>(row[i] - predicted));
        }
    }
    return out;
}

// Gives a complete zlib stream, with header and checksum. Level and strategy steer which kinds of
// block come out: level 0 stores, Z_FIXED rules out dynamic codes, Z_HUFFMAN_ONLY finds no
// matches, and Z_RLE finds only matches at distance one.
Bytes Deflate(const Bytes& raw, int level, int strategy)
{
    z_stream z = {};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 9, strategy), Z_OK);
    // deflateBound is the worst case for these settings, so the single Z_FINISH call below can end
    // the stream; with a smaller buffer it would return before Z_STREAM_END. The buffer is cut to
    // the real size afterwards.
    Bytes out(deflateBound(&z, raw.size()));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// PNG stores its numbers with the high byte first: 301 becomes 00 00 01 2D.
void PutBigEndian(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Writes length, type, body and CRC. The length counts the body alone, while the CRC covers type
// and body, which is why the start is noted after the length has been written. The type must have
// at least four characters.
void PutChunk(Bytes& png, const char* type, const Bytes& body)
{
    PutBigEndian(png, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    PutBigEndian(
        png, static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

Bytes Header(std::uint32_t width, std::uint32_t height, int depth, int colour, int interlace = 0)
{
    Bytes ihdr;
    PutBigEndian(ihdr, width);
    PutBigEndian(ihdr, height);
    // After the two sizes come depth, colour type, compression method, filter method and interlace
    // method, 13 bytes in all. PNG defines only 0 for the two methods in the middle.
    ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colour), 0, 0,
                             static_cast<std::uint8_t>(interlace)});
    return ihdr;
}

struct Layout {
    int idatChunks = 1;
    const char* extraChunk = nullptr; // placed before the first IDAT
};

Bytes MakePng(const Picture& picture, const Bytes& stream, const Layout& layout = {})
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Colour type 6 is RGB with alpha and 2 is plain RGB, both at 8 bits a sample.
    PutChunk(png, "IHDR", Header(picture.width, picture.height, 8, picture.channels == 4 ? 6 : 2));
    if (layout.extraChunk)
        PutChunk(png, layout.extraChunk, Bytes(4, 1));
    // The extra byte keeps a remainder from opening one chunk too many: 100 bytes in 7 chunks give
    // parts of 15, six full ones and a last one of 10. With one chunk the part is longer than the
    // stream.
    const std::size_t part = stream.size() / layout.idatChunks + 1;
    for (std::size_t at = 0; at < stream.size(); at += part)
        PutChunk(png, "IDAT",
                 Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + part)));
    PutChunk(png, "IEND", {});
    return png;
}

// What GDI+ gives for PixelFormat32bppPARGB: BGRA, colours premultiplied and
// rounded to the nearest.
Bytes Premultiplied(const Picture& picture)
{
    Bytes out;
    for (std::size_t i = 0; i < picture.samples.size(); i += picture.channels) {
        const unsigned alpha = picture.channels == 4 ? picture.samples[i + 3] : 255;
        // Counting down turns RGB into BGR. Adding 127 before the division rounds to the nearest:
        // 200 at alpha 128 gives 25727 / 255 = 100. At alpha 255 the sample stays as it is.
        for (int c = 2; c >= 0; --c)
            out.push_back(static_cast<std::uint8_t>((picture.samples[i + c] * alpha + 127) / 255));
        out.push_back(static_cast<std::uint8_t>(alpha));
    }
    return out;
}

TEST(PngPixels, ReadsEveryFilterAndEveryKindOfDeflateBlock)
{
    struct Case {
        const char* name;
        int channels;
        std::vector<int> filters;
        int level;
        int strategy;
        int idatChunks;
    };
    const Case cases[] = {
        {"stored blocks, no filter", 4, {0}, 0, Z_DEFAULT_STRATEGY, 1},
        {"fixed codes, sub", 4, {1}, 6, Z_FIXED, 1},
        {"dynamic codes, up", 4, {2}, 9, Z_DEFAULT_STRATEGY, 1},
        {"dynamic codes, average", 4, {3}, 9, Z_DEFAULT_STRATEGY, 1},
        {"dynamic codes, Paeth", 4, {4}, 9, Z_DEFAULT_STRATEGY, 1},
        {"codes without matches, every filter in turn", 4, {0, 1, 2, 3, 4}, 6, Z_HUFFMAN_ONLY, 1},
        {"run-length matches (distance 1 to 4), every filter", 4, {4, 3, 2, 1, 0}, 6, Z_RLE, 1},
        {"the stream split over chunks, stored blocks among them", 4, {4, 1}, 0, Z_DEFAULT_STRATEGY, 7},
        {"the stream split over chunks, dynamic codes", 4, {2, 4}, 9, Z_DEFAULT_STRATEGY, 5},
        {"RGB without alpha", 3, {0, 1, 2, 3, 4}, 9, Z_DEFAULT_STRATEGY, 1},
    };
    for (const Case& c : cases) {
        // Large enough for a stored block of the full 65,535 bytes, and
        // noisy enough for codes longer than nine bits.
        const Picture picture = MakePicture(301, 70, c.channels, 7);
        const Bytes png = MakePng(picture, Deflate(FilterRows(picture, c.filters), c.level, c.strategy),
                                  {c.idatChunks, nullptr});
        const std::optional<PngPixels> pixels = DecodePngPixels(png.data(), png.size());
        // Stops the test here, because the checks below read through the optional.
        ASSERT_TRUE(pixels) << c.name;
        EXPECT_EQ(pixels->width, 301) << c.name;
        EXPECT_EQ(pixels->height, 70) << c.name;
        // Compared as one bool, so a failure reports the name of the case and not lists of bytes.
        EXPECT_TRUE(pixels->bgra == Premultiplied(picture)) << c.name;
    }
}

TEST(PngPixels, RefusesWhatItDoesNotReadAndWhatIsMalformed)
{
    const Picture picture = MakePicture(40, 12, 4, 3);
    const Bytes rows = FilterRows(picture, {4, 1});
    const Bytes stream = Deflate(rows, 9, Z_DEFAULT_STRATEGY);
    const Bytes good = MakePng(picture, stream);
    // The unchanged picture must be read first; otherwise the refusals below would prove nothing
    // about the single change each of them makes.
    ASSERT_TRUE(DecodePngPixels(good.data(), good.size()));

    // Swaps only the header and keeps a correct CRC, so a refusal comes from what the header says
    // or from its mismatch with the rows, not from a damaged chunk.
    auto withHeader = [&](const Bytes& ihdr) {
        Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        PutChunk(png, "IHDR", ihdr);
        PutChunk(png, "IDAT", stream);
        PutChunk(png, "IEND", {});
        return png;
    };
    Bytes badCrc = good;
    // The signature takes 8 bytes, the IHDR chunk 25, and the length and type of the IDAT chunk 8,
    // so its data begins at 41 and this is the fifth byte. The CRC is left as it was.
    badCrc[45] ^= 0x01; // inside the IDAT chunk's data
    Bytes badSignature = good;
    badSignature[1] = 'Q';
    Bytes badFilter = rows;
    // The first byte of the rows is the filter of row 0; the filters run from 0 to 4. The rows are
    // deflated again below, so the stream itself stays valid.
    badFilter[0] = 5;
    Bytes longer = rows;
    longer.push_back(0);
    Bytes shorter(rows.begin(), rows.end() - 1);
    Bytes noEnd = good;
    // An IEND chunk is 12 bytes: length, type and CRC around an empty body.
    noEnd.resize(noEnd.size() - 12);
    Bytes noStreamEnd = Deflate(rows, 9, Z_DEFAULT_STRATEGY);
    // Four of these bytes are the zlib checksum, the other four belong to the deflate data.
    // MakePng computes the chunk CRC over the shortened stream, so only inflating can reveal the
    // cut.
    noStreamEnd.resize(noStreamEnd.size() - 8); // the last block cut

    const struct {
        const char* name;
        Bytes png;
    } cases[] = {
        {"no data", {}},
        {"not a PNG signature", badSignature},
        {"a chunk whose CRC is wrong", badCrc},
        {"no IEND", noEnd},
        {"a palette picture", withHeader(Header(40, 12, 8, 3))},
        {"grey with alpha", withHeader(Header(40, 12, 8, 4))},
        {"16 bits a sample", withHeader(Header(40, 12, 16, 6))},
        {"interlaced", withHeader(Header(40, 12, 8, 6, 1))},
        {"no width", withHeader(Header(0, 12, 8, 6))},
        {"a transparency key", MakePng(picture, stream, {1, "tRNS"})},
        {"a gamma", MakePng(picture, stream, {1, "gAMA"})},
        {"a colour profile", MakePng(picture, stream, {1, "iCCP"})},
        {"an unknown critical chunk", MakePng(picture, stream, {1, "ZZZZ"})},
        {"a row filter that does not exist", MakePng(picture, Deflate(badFilter, 9, Z_DEFAULT_STRATEGY))},
        {"rows longer than the picture", MakePng(picture, Deflate(longer, 9, Z_DEFAULT_STRATEGY))},
        {"rows shorter than the picture", MakePng(picture, Deflate(shorter, 9, Z_DEFAULT_STRATEGY))},
        {"a stream cut in its last block", MakePng(picture, noStreamEnd)},
        {"not a zlib stream", MakePng(picture, Bytes(stream.begin() + 2, stream.end()))},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(DecodePngPixels(c.png.data(), c.png.size())) << c.name;

    // An ancillary chunk that changes no colour is passed over.
    const Bytes withText = MakePng(picture, stream, {1, "tEXt"});
    EXPECT_TRUE(DecodePngPixels(withText.data(), withText.size()));
    // A header larger than the limit is refused before anything is allocated.
    EXPECT_FALSE(DecodePngPixels(good.data(), good.size(), 40 * 12 - 1));
    // The product of the two sides wraps to 1 in 32 bits, so a pixel count kept in 32 bits would
    // slip under the limit.
    const Bytes huge = withHeader(Header(0x7FFFFFFF, 0x7FFFFFFF, 8, 6));
    EXPECT_FALSE(DecodePngPixels(huge.data(), huge.size()));
}

} // namespace
