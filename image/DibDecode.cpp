/*
 * Checks bitmap headers and converts stored rows into opaque 32-bit display pixels, top row first.
 * MakeDisplayBitmap validates before it touches any pixel, then takes one of two paths: run-length
 * data goes through DecodeRle into 8-bit indices and a colour lookup, other data is read row by
 * row at its stride. Both paths turn bottom-up rows over while writing. The checks and the reading
 * depend on each other, since the loops trust the size, depth, mask and table rules that
 * ValidateDibHeader enforces. StretchDisplayBitmap works separately on a finished picture.
 */
#include <algorithm>
#include <bit>
#include <new>

#include "image/Dib.h"

namespace {

// A channel value of `bits` bits widened to 8 bits by repeating its bit pattern.
uint8_t Widen(uint32_t value, int bits) {
    // A channel without bits is 0, and one wider than 8 bits keeps its top 8.
    if (bits <= 0) return 0;
    if (bits >= 8) return uint8_t(value >> (bits - 8));
    uint32_t out = 0;
    int filled = 0;
    // The value must fit in `bits`, or the copies would overlap. For 5 bits and 22 (10110) two
    // copies make 1011010110, and dropping the lowest two bits leaves 10110101, or 181. Full scale
    // thus becomes 255 and zero stays 0.
    while (filled < 8) {
        out = out << bits | value;
        filled += bits;
    }
    return uint8_t(out >> (filled - 8));
}

// Splits a channel mask into a shift and a width once, so that Of costs little per pixel. The mask
// 0x07E0 gives shift 5 and 6 bits.
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0, bits = 0;
    explicit MaskChannel(uint32_t m) : mask(m) {
        // A zero mask keeps width 0, and Of then returns 0 for every pixel.
        if (!m) return;
        shift = std::countr_zero(m);
        bits = std::countr_one(m >> shift);
        // A mask of all 32 bits is left as it is, because shifting a 32-bit value by 32 is
        // undefined.
        if (bits < 32) mask &= ((1u << bits) - 1) << shift;  // the lowest run of ones only
    }
    uint8_t Of(uint32_t pixel) const { return bits ? Widen((pixel & mask) >> shift, bits) : 0; }
};

uint32_t Opaque(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
uint32_t QuadColor(const RgbQuad &q) { return Opaque(q.red, q.green, q.blue); }

// Fills the picture with opaque black. The dimensions are set only after the allocation succeeds,
// so a failure leaves an empty bitmap behind.
bool AllocatePixels(DisplayBitmap &out, int width, int height, std::string &error) {
    try {
        out.pixels.assign(std::size_t(width) * std::size_t(height), 0xFF000000u);
    } catch (const std::bad_alloc &) {
        out.pixels.clear();
        error = kNoMemoryError;
        return false;
    }
    out.width = width;
    out.height = height;
    out.hasAlpha = false;
    return true;
}

}  // namespace

int DibInfo::TableSize() const {
    const int bits = header.biBitCount;
    if (bits > 8) return 0;
    const int full = 1 << bits;
    // A count of 0 or one beyond the depth means the full table: with 4 bits, 0 and 20 both give
    // 16, while 5 stays 5.
    if (header.biClrUsed == 0 || header.biClrUsed > uint32_t(full)) return full;
    return int(header.biClrUsed);
}

bool ValidateDibHeader(const DibInfo &info, std::string &error) {
    const BitmapInfoHeader &h = info.header;
    // Comes before any use of Height(), which negates a negative height and would overflow on the
    // smallest 32-bit value.
    if (h.biWidth <= 0 || h.biWidth > kMaxPictureSide || h.biHeight == 0 || h.biHeight < -kMaxPictureSide ||
        h.biHeight > kMaxPictureSide) {
        error = "picture size out of range";
        return false;
    }
    // Calculated in 64 bits, since two sides at their limit exceed 32. A picture of 8192x8192 just
    // fits.
    if (int64_t(info.Width()) * info.Height() > kMaxPicturePixels) {
        error = "picture too large";
        return false;
    }
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: error = "unsupported bit count"; return false;
    }
    switch (h.biCompression) {
    case kBiRgb: break;
    case kBiRle8:
    case kBiRle4:
        // Each run-length method belongs to one depth. Top-down pictures are refused because
        // DecodeRle counts its rows from the bottom.
        if (h.biBitCount != (h.biCompression == kBiRle8 ? 8 : 4) || info.TopDown()) {
            error = "run-length compression does not match the header";
            return false;
        }
        break;
    case kBiBitfields:
        // Only three zero masks together are refused; a single zero mask makes that channel 0.
        if ((h.biBitCount != 16 && h.biBitCount != 32) || !(info.masks[0] | info.masks[1] | info.masks[2])) {
            error = "bit masks do not match the header";
            return false;
        }
        break;
    default: error = "unsupported compression"; return false;
    }
    if (info.colors.size() > 256) {
        error = "colour table too long";
        return false;
    }
    // The colour lookup falls back on entry 0 for indices past the table, so an indexed picture
    // needs at least one entry.
    if (h.biBitCount <= 8 && info.colors.empty()) {
        error = "colour table missing";
        return false;
    }
    return true;
}

// A 1-bit picture 33 wide and 2 high has a stride of 8, but its last row needs only 5 bytes, so
// the answer is 13.
int64_t DibRequiredBytes(const DibInfo &info) {
    const int64_t stride = info.Stride();
    const int64_t lastRow = (int64_t(info.BitCount()) * info.Width() + 7) / 8;
    return stride * (info.Height() - 1) + lastRow;
}

bool DecodeRle(const DibInfo &info, const uint8_t *bits, std::size_t size, std::vector<uint8_t> &indices,
               std::string &error) {
    const int w = info.Width(), h = info.Height();
    const bool four = info.header.biCompression == kBiRle4;
    try {
        indices.assign(std::size_t(w) * std::size_t(h), 0);
    } catch (const std::bad_alloc &) {
        error = kNoMemoryError;
        return false;
    }
    // The write position, with y counted from the bottom row. After each step x is at most w; y
    // may reach h, and pixel writes are refused from there.
    int x = 0, y = 0;
    std::size_t pos = 0;
    auto overrun = [&] {
        error = "run-length data runs outside the picture";
        return false;
    };
    while (true) {
        if (pos + 2 > size) {
            if (y >= h) return true;  // every row was written; the end mark is missing
            error = "run-length data ends early";
            return false;
        }
        const int n = bits[pos], c = bits[pos + 1];
        pos += 2;
        // Pixels past the end of a row are dropped; a pixel above the top row is an error.
        if (n > 0) {  // n pixels of one value (two alternating nibbles in 4 bits)
            if (y >= h) return overrun();
            uint8_t *row = &indices[std::size_t(y) * w];
            // The high nibble comes first: 5 pixels of 0x1F in 4 bits give 1, 15, 1, 15, 1.
            for (int i = 0; i < n && x + i < w; ++i) row[x + i] = uint8_t(four ? (i & 1 ? c & 0x0F : c >> 4) : c);
            // Stopping at the row's end keeps surplus pixels from spilling into the next row; only
            // an end-of-line mark or a move changes y.
            x = std::min(x + n, w);
            continue;
        }
        if (c == 0) {  // end of line
            x = 0;
            ++y;
        } else if (c == 1) {  // end of picture
            return true;
        } else if (c == 2) {  // move right and up
            if (pos + 2 > size) {
                error = "run-length data ends early";
                return false;
            }
            x += bits[pos];
            y += bits[pos + 1];
            pos += 2;
            // Standing exactly at the right edge or just above the top row is allowed, because a
            // move writes nothing and later pixels are tested on their own.
            if (x > w || y > h) return overrun();
        } else {  // c literal pixels, padded to 16 bits
            // In 4 bits, 5 pixels take 3 bytes and are padded to 4; in 8 bits, 3 pixels also take
            // 3 and are padded to 4.
            const std::size_t bytes = four ? std::size_t(c + 1) / 2 : std::size_t(c);
            const std::size_t padded = (bytes + 1) & ~std::size_t(1);
            // Tests the pixel bytes without the padding, so data that ends right after the last
            // literal is accepted; the advance below is cut to what remains for the same reason.
            if (pos + bytes > size) {
                error = "run-length data ends early";
                return false;
            }
            if (y >= h) return overrun();
            uint8_t *row = &indices[std::size_t(y) * w];
            for (int i = 0; i < c && x + i < w; ++i) {
                const uint8_t b = bits[pos + (four ? std::size_t(i) / 2 : std::size_t(i))];
                row[x + i] = uint8_t(four ? (i & 1 ? b & 0x0F : b >> 4) : b);
            }
            x = std::min(x + c, w);
            pos += std::min(padded, size - pos);
        }
    }
}

bool MakeDisplayBitmap(const DibInfo &info, const uint8_t *bits, std::size_t size, DisplayBitmap &out,
                       std::string &error) {
    // Emptied first, so no earlier picture survives a failure.
    out = DisplayBitmap();
    if (!ValidateDibHeader(info, error)) return false;
    const int w = info.Width(), h = info.Height();
    const int bpp = info.BitCount();
    const uint32_t compression = info.header.biCompression;

    // Colour lookup for indexed pictures: an index past the table takes entry 0.
    uint32_t table[256];
    // Filled to 256 entries at any indexed depth, so the pixel loops need no range test on an
    // index.
    if (bpp <= 8) {
        for (int i = 0; i < 256; ++i)
            table[i] = QuadColor(info.colors[std::size_t(i) < info.colors.size() ? std::size_t(i) : 0]);
    }

    if (compression == kBiRle8 || compression == kBiRle4) {
        std::vector<uint8_t> indices;
        if (!DecodeRle(info, bits, size, indices, error)) return false;
        if (!AllocatePixels(out, w, h, error)) return false;
        for (int y = 0; y < h; ++y) {
            // The indices start with the bottom row, so the source row is counted down from h - 1.
            const uint8_t *src = &indices[std::size_t(h - 1 - y) * w];
            uint32_t *dst = out.Row(y);
            for (int x = 0; x < w; ++x) dst[x] = table[src[x]];
        }
        return true;
    }

    // The size may leave out the last row's padding, which the loops below never read.
    if (int64_t(size) < DibRequiredBytes(info)) {
        error = "pixel data ends early";
        return false;
    }
    if (!AllocatePixels(out, w, h, error)) return false;
    uint32_t masks[3] = {info.masks[0], info.masks[1], info.masks[2]};
    // A 16-bit picture without masks of its own holds 5 bits per channel, with red highest and the
    // top bit unused.
    if (compression == kBiRgb && bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    const MaskChannel red(masks[0]), green(masks[1]), blue(masks[2]);
    // Plain 32-bit pixels are taken byte by byte: no masks are set up for them, and zero masks
    // would turn every pixel black. Their fourth byte is ignored.
    const bool plain32 = bpp == 32 && compression == kBiRgb;
    const std::size_t stride = std::size_t(info.Stride());
    for (int y = 0; y < h; ++y) {
        // For a bottom-up picture the first stored row belongs at the bottom, so display row 0
        // reads stored row h - 1.
        const uint8_t *src = bits + stride * std::size_t(info.TopDown() ? y : h - 1 - y);
        uint32_t *dst = out.Row(y);
        switch (bpp) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it right by 5.
            for (int x = 0; x < w; ++x) dst[x] = table[src[x >> 3] >> (7 - (x & 7)) & 1];
            break;
        case 4:
            // Even positions take the high nibble, odd ones the low nibble.
            for (int x = 0; x < w; ++x) dst[x] = table[x & 1 ? src[x >> 1] & 0x0F : src[x >> 1] >> 4];
            break;
        case 8:
            for (int x = 0; x < w; ++x) dst[x] = table[src[x]];
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                const uint32_t p = ReadLe16(src + 2 * x);
                dst[x] = Opaque(red.Of(p), green.Of(p), blue.Of(p));
            }
            break;
        case 24:
            for (int x = 0; x < w; ++x) dst[x] = Opaque(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            break;
        case 32:
            for (int x = 0; x < w; ++x) {
                if (plain32) {
                    dst[x] = Opaque(src[4 * x + 2], src[4 * x + 1], src[4 * x]);
                } else {
                    const uint32_t p = ReadLe32(src + 4 * x);
                    dst[x] = Opaque(red.Of(p), green.Of(p), blue.Of(p));
                }
            }
            break;
        }
    }
    return true;
}

DisplayBitmap StretchDisplayBitmap(const DisplayBitmap &source, int width, int height) {
    DisplayBitmap out;
    // An empty source or a target side of zero or less gives an empty bitmap, which also keeps the
    // divisions below from dividing by zero.
    if (source.IsEmpty() || width <= 0 || height <= 0) return out;
    out.width = width;
    out.height = height;
    out.hasAlpha = source.hasAlpha;
    out.pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        // Rounds down, so the row found is always below the source height. The product is 64-bit
        // because two large sides can exceed an int. Going from 10 rows to 4, target row 3 takes
        // source row 30 / 4 = 7.
        const uint32_t *src = source.Row(int(int64_t(y) * source.height / height));
        uint32_t *dst = out.Row(y);
        for (int x = 0; x < width; ++x) dst[x] = src[int64_t(x) * source.width / width];
    }
    return out;
}
