// MAG decoder, after the MAKIchan Graphics format description by Woody RINN as published in
// English at https://mooncore.eu/bunny/txt/makichan.htm ("MAG bible") with its errata
// (https://mooncore.eu/bunny/txt/magerrata_e.txt: screen-mode bits, header byte meanings).
//
// File: "MAKI02  ", machine code (4), user name (18), comment up to 0x1A. The 32-byte header
// follows (little-endian; offsets count from its first byte): 0, machine, machine flags,
// screen mode (bit 0 200 lines, bit 7 256 colours), x0, y0, x1, y1, flag-A offset,
// flag-B offset, flag-B size, pixel offset, pixel size; then the palette, 16 or 256 GRB
// triples. The picture is coded in units of two pixel bytes (four pixels with 16 colours,
// two with 256); each unit has a 4-bit flag: 0 = take the next unit from the pixel data,
// 1..15 = copy the unit at one of fifteen fixed (units left, lines up) places. A line's
// flags are XORed onto the previous line's: a flag-A bit per flag byte tells whether the
// next flag-B byte changes it.
#include "MagDecoder.h"

#include "PluginKit/BitReader.h"

#include <algorithm>
#include <cstring>

namespace mag {
namespace {

using pluginkit::kBrokenData;
using pluginkit::kNoMemory;
using pluginkit::kNotSupported;
using pluginkit::kOk;

constexpr char kMagic[] = "MAKI02  ";
constexpr std::size_t kHeaderSize = 32;

struct Layout {
    pluginkit::PictureHeader header;
    unsigned x0 = 0, x1 = 0;
    unsigned colours = 16;
    std::size_t palette = 0;  // offset of the palette in the data
    std::size_t flagA = 0, flagASize = 0, flagB = 0, flagBSize = 0, pixels = 0, pixelSize = 0;
};

// Clamps a region given by the header to the data.
void Region(std::size_t size, std::size_t base, uint32_t offset, uint64_t length, std::size_t &start,
            std::size_t &count) {
    const uint64_t begin = uint64_t(base) + offset;
    start = begin > size ? size : std::size_t(begin);
    count = std::size_t(std::min<uint64_t>(length, size - start));
}

int ReadLayout(std::span<const uint8_t> data, Layout &out) {
    if (!IsMag(data)) return kNotSupported;
    const std::size_t end = pluginkit::FindByte(data, 30, 0x1A);
    if (end == std::string_view::npos) return kBrokenData;
    const std::size_t base = end + 1;
    if (data.size() < base + kHeaderSize) return kBrokenData;
    const uint8_t *h = data.data() + base;
    const unsigned mode = h[3];
    out.x0 = pluginkit::Le16(h + 4);
    const unsigned y0 = pluginkit::Le16(h + 6);
    out.x1 = pluginkit::Le16(h + 8);
    const unsigned y1 = pluginkit::Le16(h + 10);
    if (out.x1 < out.x0 || y1 < y0) return kBrokenData;
    out.colours = (mode & 0x80) ? 256 : 16;
    out.palette = base + kHeaderSize;
    if (data.size() < out.palette + out.colours * 3) return kBrokenData;

    const uint32_t offA = pluginkit::Le32(h + 12), offB = pluginkit::Le32(h + 16), sizeB = pluginkit::Le32(h + 20);
    const uint32_t offP = pluginkit::Le32(h + 24), sizeP = pluginkit::Le32(h + 28);
    Region(data.size(), base, offA, offB > offA ? uint64_t(offB - offA) : UINT64_MAX, out.flagA, out.flagASize);
    Region(data.size(), base, offB, sizeB, out.flagB, out.flagBSize);
    Region(data.size(), base, offP, sizeP, out.pixels, out.pixelSize);

    pluginkit::PictureHeader &header = out.header;
    header.width = int32_t(out.x1 - out.x0 + 1);
    header.height = int32_t(y1 - y0 + 1);
    if (!pluginkit::SizeAllowed(header.width, header.height)) return kNoMemory;
    header.depth = out.colours == 256 ? 8 : 4;
    if (mode & 1) {
        header.xDensity = 1;
        header.yDensity = 2;
    }
    const std::string user =
        pluginkit::TrimRight(std::string_view(reinterpret_cast<const char *>(data.data()) + 12, 18));
    const std::string comment =
        pluginkit::TrimRight(std::string_view(reinterpret_cast<const char *>(data.data()) + 30, end - 30));
    header.text = user.empty() || comment.empty() ? user + comment : user + " " + comment;
    return kOk;
}

// Copy places of flags 1..15: units to the left, lines up.
constexpr int kCopyLeft[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
constexpr int kCopyUp[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};

}  // namespace

bool IsMag(std::span<const uint8_t> head) { return head.size() >= 8 && std::memcmp(head.data(), kMagic, 8) == 0; }

int ReadHeader(std::span<const uint8_t> data, pluginkit::PictureHeader &header) {
    Layout layout;
    int result = ReadLayout(data, layout);
    if (result == kOk) header = layout.header;
    return result;
}

int Decode(std::span<const uint8_t> data, pluginkit::Picture &picture, pluginkit::Progress &progress) {
    Layout layout;
    if (int result = ReadLayout(data, layout); result != kOk) return result;
    const bool wide = layout.colours == 256;
    const unsigned align = wide ? 4 : 8;  // pixels per flag byte
    const unsigned pixelsPerByte = wide ? 1 : 2;
    const unsigned left = layout.x0 & ~(align - 1);
    const unsigned right = layout.x1 | (align - 1);
    const std::size_t flagBytes = (right - left + 1) / align;  // per line
    const std::size_t lineBytes = flagBytes * 4;               // two units of two bytes per flag byte
    const int32_t width = layout.header.width, height = layout.header.height;

    picture.header = layout.header;
    if (!picture.Allocate(width, height, wide ? 8 : 4)) return kNoMemory;
    picture.palette.resize(layout.colours);
    for (unsigned i = 0; i < layout.colours; ++i) {
        const uint8_t *grb = data.data() + layout.palette + i * 3;
        picture.palette[i] = TansuRgbQuad{grb[2], grb[0], grb[1], 0};
    }

    pluginkit::BitReader flagA(data.data() + layout.flagA, layout.flagASize);
    pluginkit::ByteReader flagB(data.data() + layout.flagB, layout.flagBSize);
    pluginkit::ByteReader pixels(data.data() + layout.pixels, layout.pixelSize);
    std::vector<uint8_t> flags(flagBytes, 0);
    std::vector<uint8_t> lines(lineBytes * std::size_t(height));  // the picture in stored bytes
    const unsigned skip = layout.x0 - left;

    for (int32_t y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < flagBytes; ++i)
            if (flagA.Bit()) flags[i] ^= flagB.Byte();
        uint8_t *line = &lines[lineBytes * std::size_t(y)];
        for (std::size_t unit = 0; unit < flagBytes * 2; ++unit) {
            const unsigned flag = unit % 2 ? flags[unit / 2] & 15 : flags[unit / 2] >> 4;
            uint8_t *out = line + unit * 2;
            if (flag == 0) {
                out[0] = pixels.Byte();
                out[1] = pixels.Byte();
                continue;
            }
            if (kCopyUp[flag] > y || std::size_t(kCopyLeft[flag]) > unit) return kBrokenData;
            const uint8_t *from = out - std::size_t(kCopyUp[flag]) * lineBytes - kCopyLeft[flag] * 2;
            out[0] = from[0];
            out[1] = from[1];
        }
        if (flagA.Overrun() || flagB.Overrun() || pixels.Overrun()) return kBrokenData;

        uint8_t *row = &picture.pixels[std::size_t(y) * width];
        for (int32_t x = 0; x < width; ++x) {
            const unsigned at = skip + unsigned(x);
            row[x] = wide ? line[at] : (at % 2 ? line[at / pixelsPerByte] & 15 : line[at / pixelsPerByte] >> 4);
        }
        if ((y & 15) == 15 && progress.Report(y + 1, height)) return pluginkit::kStopped;
    }
    if (progress.Report(height, height)) return pluginkit::kStopped;
    return kOk;
}

}  // namespace mag
