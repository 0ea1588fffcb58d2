// Device-independent bitmaps as the readers, the plug-ins and the colour reduction exchange
// them: an information header with its colour table, and the pixel rows in the layout the
// header describes. Every size taken from outside data is checked against the limits here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ArchiverApi.h"

using BitmapInfoHeader = TansuBitmapInfoHeader;
using RgbQuad = TansuRgbQuad;

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };

// Largest picture accepted from any source, in pixels and per side.
inline constexpr int64_t kMaxPicturePixels = int64_t(1) << 26;
inline constexpr int32_t kMaxPictureSide = 65535;

// The failure reason of a picture the memory does not hold (not reported as damage).
inline constexpr const char *kNoMemoryError = "not enough memory for the picture";

// Bytes of one row of a bitmap: padded to 4 bytes.
inline constexpr int64_t DibStride(int64_t bitCount, int64_t width) { return (bitCount * width + 31) / 32 * 4; }

// Header, bit masks (16 and 32 bits per pixel with kBiBitfields) and colour table.
struct DibInfo {
    BitmapInfoHeader header{};
    uint32_t masks[3] = {0, 0, 0};  // red, green, blue
    std::vector<RgbQuad> colors;

    int Width() const { return header.biWidth; }
    int Height() const { return header.biHeight < 0 ? -header.biHeight : header.biHeight; }
    bool TopDown() const { return header.biHeight < 0; }
    int BitCount() const { return header.biBitCount; }
    int64_t Stride() const { return DibStride(header.biBitCount, header.biWidth); }
    // Colour-table length the header implies for 1, 4 and 8 bits per pixel.
    int TableSize() const;
};

// The picture as the screen shows it: 32-bit pixels 0xAARRGGBB, top row first, rows
// without padding. Opaque pictures carry alpha 0xFF; icons carry their transparency.
struct DisplayBitmap {
    int width = 0, height = 0;
    bool hasAlpha = false;
    std::vector<uint32_t> pixels;

    bool IsEmpty() const { return pixels.empty(); }
    uint32_t *Row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
    const uint32_t *Row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(width); }
};

// Checks a header for what the decoder supports (size, depth, compression, masks) and that
// the picture is within the limits; false with a reason otherwise.
bool ValidateDibHeader(const DibInfo &info, std::string &error);
// Bytes of pixel data an uncompressed picture needs: every row padded except the last.
int64_t DibRequiredBytes(const DibInfo &info);

// Makes the display bitmap from header, colour table and rows (run-length rows are decoded
// here). Fails with a reason on data that does not match the header, on a run that leaves
// its row or the picture, and when memory is short.
bool MakeDisplayBitmap(const DibInfo &info, const uint8_t *bits, std::size_t size, DisplayBitmap &out,
                       std::string &error);

// Decodes run-length rows (kBiRle8 or kBiRle4) into 8-bit indices, bottom row first, width
// bytes per row; pixels the runs skip stay 0.
bool DecodeRle(const DibInfo &info, const uint8_t *bits, std::size_t size, std::vector<uint8_t> &indices,
               std::string &error);

// Colour-on-colour stretch: each target pixel takes the source pixel its position maps to.
DisplayBitmap StretchDisplayBitmap(const DisplayBitmap &source, int width, int height);

// Little-endian reads; callers check the bounds.
inline uint16_t ReadLe16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t ReadLe32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
