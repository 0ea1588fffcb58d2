/*
 * Holds a decoded picture in a simple top-down layout and turns it into bitmap blocks. Allocate
 * checks the size and clears the pixels, a decoder fills them in, and MakeBitmapBlocks packs them
 * into padded rows. Two small search helpers for text and bytes stand apart from this.
 */
#include "PluginKit/Picture.h"

#include "PluginKit/DibBlocks.h"

#include <cstdlib>
#include <cstring>

namespace pluginkit {

bool SizeAllowed(int64_t width, int64_t height) {
    // Both sides are bounded before the product is formed.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

bool Picture::Allocate(int64_t width, int64_t height, int bits) {
    if (!SizeAllowed(width, height)) return false;
    header.width = int32_t(width);
    header.height = int32_t(height);
    bitCount = bits;
    // Pixels of 4 bits take a whole byte each here, like those of 8 bits; packing waits until
    // MakeBitmapBlocks.
    pixels.assign(std::size_t(width * height) * (bits == 24 ? 3 : 1), 0);
    return true;
}

bool MakeBitmapBlocks(const Picture &picture, void **info, void **bits) {
    const int32_t width = picture.header.width, height = picture.header.height;
    const int colours = picture.bitCount <= 8 ? int(picture.palette.size()) : 0;
    DibBlocks blocks;
    // On failure `info` and `bits` are left as they were.
    if (!blocks.Allocate(width, height, picture.bitCount, colours)) return false;
    // The pixel aspect travels in the resolution fields (0 = not stated).
    if (picture.header.xDensity && picture.header.yDensity) {
        blocks.Header()->biXPelsPerMeter = 2835 * picture.header.yDensity;
        blocks.Header()->biYPelsPerMeter = 2835 * picture.header.xDensity;
    }
    if (colours) std::memcpy(blocks.Colours(), picture.palette.data(), std::size_t(colours) * sizeof(TansuRgbQuad));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *out = blocks.TopRow(y);
        if (picture.bitCount == 24) {
            std::memcpy(out, &picture.pixels[std::size_t(y) * width * 3], std::size_t(width) * 3);
        } else if (picture.bitCount == 8) {
            std::memcpy(out, &picture.pixels[std::size_t(y) * width], std::size_t(width));
        } else {
            const uint8_t *in = &picture.pixels[std::size_t(y) * width];
            // The even pixel goes into the high half: colours 3 and 10 become 0x3A. The OR relies
            // on the block starting zeroed.
            for (int32_t x = 0; x < width; ++x) out[x / 2] |= uint8_t((in[x] & 15) << (x % 2 ? 0 : 4));
        }
    }
    blocks.Release(info, bits);
    return true;
}

// Text made up only of these characters gives an empty string.
std::string TrimRight(std::string_view text) {
    std::size_t end = text.size();
    while (end && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\0' || text[end - 1] == '\r' ||
                   text[end - 1] == '\n'))
        --end;
    return std::string(text.substr(0, end));
}

// Returns npos when the value is absent or `from` is at or past the end.
std::size_t FindByte(std::span<const uint8_t> data, std::size_t from, uint8_t value) {
    for (std::size_t i = from; i < data.size(); ++i)
        if (data[i] == value) return i;
    return std::string_view::npos;
}

}  // namespace pluginkit
