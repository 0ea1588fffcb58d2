// Test helpers for pictures: files in the test's temporary folder, ImageMagick as the oracle
// of decoded pixels, and a writer of Windows bitmaps in every variant the reader takes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/Dib.h"
#include "platform/DosPath.h"

namespace imagetest {

// An empty TMPDIR counts as unset; otherwise the paths built from it would start at the root
// folder.
inline std::string TempDir() {
    const char *t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// Writes bytes to a native file in the temporary folder; returns its native path.
inline std::string WriteTemp(const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = TempDir() + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed out.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadNative(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Gives an empty string when the native path has no DOS form.
inline std::string DosOf(const std::string &native) { return platform::ToDosPath(native).value_or(""); }

// Returns the raw status of std::system; callers rely only on 0 meaning success. The redirection
// is appended to the text, so in a pipeline it silences just the last command.
inline int Shell(const std::string &command) { return std::system((command + " 2>/dev/null").c_str()); }

inline bool HaveMagick() { return Shell("convert -version >/dev/null") == 0; }

struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;  // r, g, b, a per pixel, top row first
    // Repacks the bytes as 0xAARRGGBB, the layout SamePixels compares against. The caller keeps x
    // and y in range.
    uint32_t Pixel(int x, int y) const {
        const uint8_t *p = &bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// ImageMagick's decoding of the first image of a file; width 0 when it cannot read it.
inline Rgba MagickDecode(const std::string &native, const std::string &options = "", int frame = 0) {
    // The bracketed number picks the frame, counted from 0. The single quotes keep the shell from
    // expanding the brackets, so the path itself must not contain one.
    const std::string image = "'" + native + "[" + std::to_string(frame) + "]'";
    Rgba out;
    // Both work files have fixed names, so decodes that share a temporary folder must not run at
    // the same time.
    const std::string sizeFile = TempDir() + "/magick-size.txt", pixels = TempDir() + "/magick.rgba";
    if (Shell("identify -format '%w %h' " + options + " " + image + " > '" + sizeFile + "'") != 0) return out;
    std::FILE *f = std::fopen(sizeFile.c_str(), "r");
    if (!f) return out;
    int w = 0, h = 0;
    const int fields = std::fscanf(f, "%d %d", &w, &h);
    std::fclose(f);
    if (fields != 2) return out;
    if (Shell("convert " + options + " " + image + " -depth 8 rgba:'" + pixels + "'") != 0) return out;
    out.bytes = ReadNative(pixels);
    // A short or surplus pixel file counts as a failure. Width and height are set only after this
    // check, so every failing path returns width 0.
    if (out.bytes.size() != std::size_t(w) * std::size_t(h) * 4) return Rgba();
    out.width = w;
    out.height = h;
    return out;
}

// Compares the colour of every pixel (and the alpha when withAlpha) within tolerance.
inline ::testing::AssertionResult SamePixels(const DisplayBitmap &ours, const Rgba &oracle, bool withAlpha = false,
                                             int tolerance = 0) {
    if (ours.width != oracle.width || ours.height != oracle.height)
        return ::testing::AssertionFailure()
               << "size " << ours.width << "x" << ours.height << " vs " << oracle.width << "x" << oracle.height;
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            // Both values are 0xAARRGGBB, so shifts 0, 8 and 16 below reach blue, green and red.
            // The tolerance holds for these three; alpha has to match exactly.
            const uint32_t a = ours.Row(y)[x], b = oracle.Pixel(x, y);
            if (withAlpha && (a >> 24) != (b >> 24))
                return ::testing::AssertionFailure() << "alpha at " << x << "," << y;
            // The alphas are equal here, so both pixels are fully transparent and their hidden
            // colours may differ.
            if (withAlpha && (a >> 24) == 0) continue;
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
                if (d > tolerance || d < -tolerance)
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << ": " << std::hex << a << " vs " << b;
            }
        }
    return ::testing::AssertionSuccess();
}

// Stores the low byte first whatever the host's byte order, as bitmap files need. The vector must
// already reach past the last byte written; it is not grown.
inline void Put16(std::vector<uint8_t> &v, std::size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
inline void Put32(std::vector<uint8_t> &v, std::size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + std::size_t(i)] = uint8_t(x >> (8 * i));
}

// A bitmap to write: indexed pixels (1, 4, 8 bits) or colours 0xRRGGBB (16, 24, 32 bits).
struct BmpPicture {
    int headerSize = 40;  // 12, 16, 40, 52, 56, 64, 108, 124
    int bitCount = 8;
    uint32_t compression = kBiRgb;
    // Stored as a negative height, with the rows then written from the top.
    bool topDown = false;
    int width = 13, height = 7;
    // Red, green and blue, used with kBiBitfields. Each must then have one unbroken group of set
    // bits, since WriteBmp searches for its lowest bit and its length.
    uint32_t masks[3] = {0, 0, 0};
    // 0 means a full table up to 8 bits and no table above that.
    int clrUsed = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    std::vector<uint32_t> pixels;   // top row first: index or 0xRRGGBB
};

// Encodes one row as pairs (count, value) and literal groups (0, count, values, padding), without
// the end marker, which WriteBmp adds. In RLE8 the row 5 5 5 7 8 9 becomes 03 05, then 00 03 07 08
// 09 00.
inline std::vector<uint8_t> EncodeRle(const BmpPicture &s, int row) {
    std::vector<uint8_t> out;
    const bool four = s.compression == kBiRle4;
    const uint32_t *p = &s.pixels[std::size_t(row) * std::size_t(s.width)];
    int x = 0;
    while (x < s.width) {
        // A run ends at 255 because the count is a single byte.
        int run = 1;
        while (x + run < s.width && run < 255 && p[x + run] == p[x]) ++run;
        if (run >= 2 || s.width - x < 3) {
            if (run < 2) run = s.width - x;  // one or two pixels: an encoded pair
            // An RLE4 byte holds two alternating pixels, the first in the high half: a run of 5s
            // gives 0x55, and a row ending in 5, 7 gives 02 57.
            const uint8_t c = four ? uint8_t(p[x] << 4 | (run > 1 ? p[x + 1] : 0)) : uint8_t(p[x]);
            if (four && run > 1 && p[x + 1] != p[x]) run = 2;
            out.push_back(uint8_t(run));
            out.push_back(c);
            x += run;
            continue;
        }
        // The group stops before a pixel that equals its successor, so that the repeat can become
        // a pair of its own.
        int lit = 0;
        while (x + lit < s.width && lit < 255 && !(x + lit + 1 < s.width && p[x + lit] == p[x + lit + 1])) ++lit;
        // After a 0 byte the counts 0, 1 and 2 are escape codes, so a literal group needs at least
        // three pixels. This branch is reached only with three or more left. In 1 2 2 2 the group
        // grows from 1 to 3 and the last 2 follows as a pair.
        if (lit < 3) lit = std::min(3, s.width - x);
        out.push_back(0);
        out.push_back(uint8_t(lit));
        std::vector<uint8_t> bytes;
        for (int i = 0; i < lit; ++i) {
            if (!four)
                bytes.push_back(uint8_t(p[x + i]));
            else if (i % 2 == 0)
                bytes.push_back(uint8_t(p[x + i] << 4));
            else
                bytes.back() |= uint8_t(p[x + i]);
        }
        // Literal groups must end on a 16-bit boundary.
        if (bytes.size() % 2) bytes.push_back(0);
        out.insert(out.end(), bytes.begin(), bytes.end());
        x += lit;
    }
    return out;
}

// Lays out the 14-byte file header, the info header, the masks if they stand apart, the colour
// table and the rows. The rows are built first because the length of RLE data is known only
// afterwards, and the header needs it. s.pixels must hold width * height entries.
inline std::vector<uint8_t> WriteBmp(const BmpPicture &s) {
    const bool core = s.headerSize == 12;
    const int tableCount = s.bitCount <= 8 ? (s.clrUsed ? s.clrUsed : 1 << s.bitCount) : s.clrUsed;
    // A 40-byte header has no room for the masks, so they follow it as 12 extra bytes and push the
    // table back. From 52 bytes on the header contains them at the same offset, 54.
    const bool masksAfter = s.headerSize == 40 && s.compression == kBiBitfields;
    const std::size_t tableAt = 14 + std::size_t(s.headerSize) + (masksAfter ? 12 : 0);
    const std::size_t quad = core ? 3 : 4;
    const std::size_t pixelAt = tableAt + std::size_t(tableCount) * quad;
    std::vector<uint8_t> rows;
    // Rows are padded to 4 bytes: 13 pixels of 24 bits take 39 bytes, and (312 + 31) / 32 * 4
    // gives 40.
    const std::size_t stride = std::size_t((s.bitCount * s.width + 31) / 32 * 4);
    if (s.compression == kBiRle8 || s.compression == kBiRle4) {
        for (int r = 0; r < s.height; ++r) {
            // RLE rows go out bottom row first; topDown has no effect on their order.
            std::vector<uint8_t> enc = EncodeRle(s, s.height - 1 - r);
            rows.insert(rows.end(), enc.begin(), enc.end());
            // 0 0 ends a line and 0 1, after the last row, ends the bitmap.
            rows.push_back(0);
            rows.push_back(r + 1 < s.height ? 0 : 1);
        }
    } else {
        rows.assign(stride * std::size_t(s.height), 0);
        for (int y = 0; y < s.height; ++y) {
            uint8_t *row = &rows[stride * std::size_t(s.topDown ? y : s.height - 1 - y)];
            for (int x = 0; x < s.width; ++x) {
                const uint32_t v = s.pixels[std::size_t(y) * std::size_t(s.width) + std::size_t(x)];
                switch (s.bitCount) {
                // The leftmost pixel takes the highest bit, and in the 4-bit case the high half.
                // Both use |=, which relies on the rows starting as zeros.
                case 1: row[x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
                case 4: row[x / 2] |= uint8_t(x % 2 ? v & 15 : (v & 15) << 4); break;
                case 8: row[x] = uint8_t(v); break;
                case 24:
                    row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v >> 8), row[3 * x + 2] = uint8_t(v >> 16);
                    break;
                case 16:
                case 32: {
                    uint32_t packed = 0;
                    const uint32_t *m = s.masks;
                    const uint32_t def16[3] = {0x7C00, 0x3E0, 0x1F}, def32[3] = {0xFF0000, 0xFF00, 0xFF};
                    // Without kBiBitfields the standard layouts apply: five bits per channel at 16
                    // bits, eight at 32.
                    if (s.compression != kBiBitfields) m = s.bitCount == 16 ? def16 : def32;
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t value = v >> (16 - 8 * c) & 0xFF;
                        int shift = 0, bits = 0;
                        while (!(m[c] >> shift & 1)) ++shift;
                        while (m[c] >> (shift + bits) & 1) ++bits;
                        // Keeps the top bits of the channel and moves them to the mask: green 255
                        // under 0x3E0 has shift 5 and 5 bits, so 255 >> 3 = 31 lands as 0x3E0.
                        packed |= (value >> (8 - std::min(bits, 8))) << shift;
                    }
                    for (int i = 0; i < s.bitCount / 8; ++i) row[s.bitCount / 8 * x + i] = uint8_t(packed >> (8 * i));
                    break;
                }
                }
            }
        }
    }
    std::vector<uint8_t> f(pixelAt, 0);
    f[0] = 'B', f[1] = 'M';
    Put32(f, 2, uint32_t(pixelAt + rows.size()));
    Put32(f, 10, uint32_t(pixelAt));
    Put32(f, 14, uint32_t(s.headerSize));
    // The 12-byte header has 16-bit sizes and no fields for compression or colour count, and its
    // table uses 3 bytes per entry instead of 4.
    if (core) {
        Put16(f, 18, uint32_t(s.width));
        Put16(f, 20, uint32_t(s.height));
        Put16(f, 22, 1);
        Put16(f, 24, uint32_t(s.bitCount));
    } else {
        Put32(f, 18, uint32_t(s.width));
        Put32(f, 22, uint32_t(s.topDown ? -s.height : s.height));
        Put16(f, 26, 1);
        Put16(f, 28, uint32_t(s.bitCount));
        // Each field is written only if the header is long enough to contain it; otherwise it
        // would land in the colour table or beyond.
        if (s.headerSize >= 20) Put32(f, 30, s.compression);
        if (s.headerSize >= 24) Put32(f, 34, uint32_t(rows.size()));
        if (s.headerSize >= 36) Put32(f, 46, uint32_t(s.clrUsed));
        if (s.compression == kBiBitfields)
            for (int c = 0; c < 3; ++c) Put32(f, 14 + 40 + std::size_t(c) * 4, s.masks[c]);
        if (s.headerSize >= 108) Put32(f, 14 + 56, 0x73524742);  // sRGB colour space
    }
    // Entries are blue, green, red. Those missing from the palette stay black because the buffer
    // starts as zeros, and surplus ones are left out.
    for (int i = 0; i < tableCount && std::size_t(i) < s.palette.size(); ++i) {
        const uint32_t c = s.palette[std::size_t(i)];
        f[tableAt + std::size_t(i) * quad] = uint8_t(c);
        f[tableAt + std::size_t(i) * quad + 1] = uint8_t(c >> 8);
        f[tableAt + std::size_t(i) * quad + 2] = uint8_t(c >> 16);
    }
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
}

// A test picture: indices cycling through the palette, or a colour gradient.
inline BmpPicture Pattern(int bitCount, int width = 13, int height = 7) {
    BmpPicture s;
    s.bitCount = bitCount;
    s.width = width;
    s.height = height;
    // 0 marks a picture without a palette, whose pixels are colours instead of indices.
    const int colours = bitCount <= 8 ? 1 << bitCount : 0;
    for (int i = 0; i < colours; ++i)
        s.palette.push_back(uint32_t((i * 37 + 11) & 0xFF) << 16 | uint32_t((i * 91 + 3) & 0xFF) << 8 |
                            uint32_t((255 - i * 53) & 0xFF));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // x / 2 repeats each index once, which gives the RLE writer runs, and y * 3 shifts the
            // rows against each other: at 8 bits, pixel (5, 2) gets 2 + 6 = 8.
            if (colours)
                s.pixels.push_back(uint32_t((x / 2 + y * 3) % colours));
            else
                s.pixels.push_back(uint32_t((x * 19) & 0xFF) << 16 | uint32_t((y * 37) & 0xFF) << 8 |
                                   uint32_t((x * y * 7 + 40) & 0xFF));
        }
    return s;
}

// The colour the writer's source pixel shows at 8 bits per channel (0xFFRRGGBB).
inline uint32_t SourceColour(const BmpPicture &s, int x, int y) {
    const uint32_t v = s.pixels[std::size_t(y) * std::size_t(s.width) + std::size_t(x)];
    // Palette entry 1 of Pattern is (48, 94, 202) and gives 0xFF305ECA. A 16-bit picture returns
    // its full source value although the file keeps fewer bits, so comparing it with decoded
    // pixels needs a tolerance.
    return 0xFF000000u | (s.bitCount <= 8 ? s.palette[v] : v);
}

}  // namespace imagetest
