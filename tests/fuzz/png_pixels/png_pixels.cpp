// The picture reader on any input.
// Properties: nothing crashes or reads out of bounds; the limit on pixels
// holds whatever the header says; a picture it reads has exactly its pixels,
// and no colour above its alpha, as premultiplied pixels must be.
#include <cstddef>
#include <cstdint>

#include "frame/PngPixels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kMostPixels = 1u << 16;
    const std::optional<PngPixels> pixels = DecodePngPixels(data, size, kMostPixels);
    if (!pixels)
        return 0;
    const std::size_t count =
        static_cast<std::size_t>(pixels->width) * static_cast<std::size_t>(pixels->height);
    if (pixels->width <= 0 || pixels->height <= 0 || count > kMostPixels || pixels->bgra.size() != count * 4)
        __builtin_trap();
    for (std::size_t i = 0; i < pixels->bgra.size(); i += 4) {
        const std::uint8_t alpha = pixels->bgra[i + 3];
        if (pixels->bgra[i] > alpha || pixels->bgra[i + 1] > alpha || pixels->bgra[i + 2] > alpha)
            __builtin_trap();
    }
    return 0;
}
