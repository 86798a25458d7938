// A small PNG reader for the program's own pictures: 8-bit RGB or RGBA, not
// interlaced, with no chunk that changes colours (palette, transparency key,
// gamma, colour profile). It gives the premultiplied BGRA pixels GDI+ gives
// for PixelFormat32bppPARGB, top row first. Anything else is refused, and the
// caller decodes the picture the general way; so is anything malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct PngPixels {
    int width = 0;
    int height = 0;
    // width * height * 4 bytes: blue, green, red, alpha; colours
    // multiplied by alpha / 255, rounded to the nearest, as GDI+ does.
    std::vector<std::uint8_t> bgra;
};

// At most `mostPixels` pixels are ever allocated for, whatever the header says.
std::optional<PngPixels> DecodePngPixels(const std::uint8_t* data, std::size_t size,
                                         std::size_t mostPixels = 16u * 1024u * 1024u);
