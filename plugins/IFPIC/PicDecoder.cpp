// PIC decoder, after "About the PIC format", Yanagisawa, 1993-09-26, in the English
// translation at https://mooncore.eu/bunny/txt/picfmt_e.txt (overview at
// https://mooncore.eu/bunny/txt/pi-pic.htm).
//
// File (big-endian): "PIC", comment up to 0x1A, filler up to a 0 byte, a reserved byte, the
// type (bits 0..3 model, 4..7 mode), colour depth, width, height, for 4 and 8 bits the
// palette (X68000 colour words), then the bit stream (most significant bit first). The
// picture is one run of pixels, line after line. The stream alternates a length — the pixels
// up to the next colour change — with the colour at that change and a flag for a chain: a
// path of change points that runs down the lines (each step one line down and -2..+2 pixels
// across) where the same colour begins again, so that these changes are not coded twice.
// Colours of 15 and 16 bits go through a cache of the 128 most recently used colours.
#include "PicDecoder.h"

#include "PluginKit/BitReader.h"

#include <algorithm>
#include <cstring>

namespace pic {
namespace {

using pluginkit::kBrokenData;
using pluginkit::kNoMemory;
using pluginkit::kNotSupported;
using pluginkit::kOk;

constexpr unsigned kX68000 = 0;
constexpr uint32_t kNoMark = 0xFFFFFFFFu;

struct Layout {
    pluginkit::PictureHeader header;
    unsigned depth = 0;
    std::size_t palette = 0, stream = 0;
};

int ReadLayout(std::span<const uint8_t> data, Layout &out) {
    if (!IsPic(data)) return kNotSupported;
    const std::size_t eof = pluginkit::FindByte(data, 3, 0x1A);
    if (eof == std::string_view::npos) return kBrokenData;
    const std::size_t zero = pluginkit::FindByte(data, eof + 1, 0);
    if (zero == std::string_view::npos || data.size() < zero + 9) return kBrokenData;
    const uint8_t *p = data.data() + zero + 1;
    const unsigned model = p[1] & 15;
    out.depth = pluginkit::Be16(p + 2);
    const unsigned width = pluginkit::Be16(p + 4), height = pluginkit::Be16(p + 6);
    if (model != kX68000) return kNotSupported;
    if (out.depth != 4 && out.depth != 8 && out.depth != 15 && out.depth != 16) return kNotSupported;
    out.palette = zero + 9;
    out.stream = out.palette + (out.depth <= 8 ? (std::size_t(2) << out.depth) : 0);
    if (data.size() < out.stream) return kBrokenData;

    pluginkit::PictureHeader &header = out.header;
    header.width = int32_t(width);
    header.height = int32_t(height);
    if (!pluginkit::SizeAllowed(width, height)) return width && height ? kNoMemory : kBrokenData;
    header.depth = int16_t(out.depth);
    header.text = pluginkit::TrimRight(std::string_view(reinterpret_cast<const char *>(data.data()) + 3, eof - 3));
    return kOk;
}

// The 128 most recently used colours; an index names a slot, a new colour takes the place of
// the least recently used one.
class ColourCache {
public:
    ColourCache() {
        for (unsigned i = 0; i < kSlots; ++i) m_order[i] = uint8_t(i);  // front = least recently used
    }
    uint32_t Take(unsigned slot) {
        Touch(slot);
        return m_colours[slot];
    }
    void Add(uint32_t colour) {
        const unsigned slot = m_order[0];
        m_colours[slot] = colour;
        Touch(slot);
    }

private:
    static constexpr unsigned kSlots = 128;
    void Touch(unsigned slot) {
        uint8_t *at = std::find(m_order, m_order + kSlots, uint8_t(slot));
        std::memmove(at, at + 1, std::size_t(m_order + kSlots - at - 1));
        m_order[kSlots - 1] = uint8_t(slot);
    }
    uint32_t m_colours[kSlots] = {};
    uint8_t m_order[kSlots];
};

uint64_t ReadLength(pluginkit::BitReader &in) {
    int a = 1;
    while (in.Bit()) {
        if (++a > 32) return 0;  // longer than any picture
    }
    return in.Bits(a) + (uint64_t(1) << a) - 1;
}

}  // namespace

bool IsPic(std::span<const uint8_t> head) {
    return head.size() >= 3 && head[0] == 'P' && head[1] == 'I' && head[2] == 'C';
}

TansuRgbQuad X68kColour(uint16_t word) {
    const unsigned intensity = word & 1;
    const auto level = [intensity](unsigned five) {
        const unsigned six = (five << 1) | intensity;
        return uint8_t((six * 255 + 31) / 63);
    };
    return TansuRgbQuad{level((word >> 1) & 31), level((word >> 11) & 31), level((word >> 6) & 31), 0};
}

int ReadHeader(std::span<const uint8_t> data, pluginkit::PictureHeader &header) {
    Layout layout;
    int result = ReadLayout(data, layout);
    if (result == kOk) header = layout.header;
    return result;
}

int Decode(std::span<const uint8_t> data, pluginkit::Picture &picture, pluginkit::Progress &progress) {
    Layout layout;
    if (int result = ReadLayout(data, layout); result != kOk) return result;
    const std::size_t width = std::size_t(layout.header.width), height = std::size_t(layout.header.height);
    const std::size_t total = width * height;
    const bool direct = layout.depth > 8;
    picture.header = layout.header;
    if (!picture.Allocate(int64_t(width), int64_t(height), direct ? 24 : int(layout.depth))) return kNoMemory;
    if (!direct) {
        picture.palette.resize(std::size_t(1) << layout.depth);
        for (std::size_t i = 0; i < picture.palette.size(); ++i)
            picture.palette[i] = X68kColour(pluginkit::Be16(data.data() + layout.palette + 2 * i));
    }

    std::vector<uint32_t> colours(total), marks(total, kNoMark);
    pluginkit::BitReader in(data.data() + layout.stream, data.size() - layout.stream);
    ColourCache cache;
    auto readColour = [&]() -> uint32_t {
        if (!direct) return in.Bits(int(layout.depth));
        if (in.Bit()) return cache.Take(in.Bits(7));
        const uint32_t colour = in.Bits(int(layout.depth));
        cache.Add(colour);
        return colour;
    };

    uint32_t colour = 0;
    std::size_t pos = 0;  // the next pixel
    std::size_t reported = 0;
    for (;;) {
        const uint64_t length = ReadLength(in);
        if (length == 0 || in.Overrun()) return kBrokenData;
        // length - 1 pixels go on in the current colour, changing where a chain marked them.
        const std::size_t run = std::size_t(std::min<uint64_t>(length - 1, total - pos));
        for (std::size_t i = 0; i < run; ++i, ++pos) {
            if (marks[pos] != kNoMark) colour = marks[pos];
            colours[pos] = colour;
        }
        if (pos >= total) break;
        colour = readColour();
        colours[pos] = colour;
        if (in.Bit()) {
            // Chain: each step one line down; coordinates may leave the picture and come back.
            int64_t x = int64_t(pos % width), y = int64_t(pos / width);
            for (;;) {
                int step;
                switch (in.Bits(2)) {
                case 0:
                    if (!in.Bit()) goto chainEnd;
                    step = in.Bit() ? 2 : -2;
                    break;
                case 1: step = -1; break;
                case 2: step = 0; break;
                default: step = 1; break;
                }
                if (in.Overrun()) return kBrokenData;
                x += step;
                ++y;
                if (y < int64_t(height) && x >= 0 && x < int64_t(width)) marks[std::size_t(y) * width + x] = colour;
            }
        chainEnd:;
        }
        ++pos;
        if (in.Overrun()) return kBrokenData;
        if (pos / width >= reported + 16 && pos < total) {
            reported = pos / width;
            if (progress.Report(int(reported), int(height))) return pluginkit::kStopped;
        }
        if (pos >= total) break;
    }
    if (progress.Report(int(height), int(height))) return pluginkit::kStopped;

    for (std::size_t i = 0; i < total; ++i) {
        if (!direct) {
            picture.pixels[i] = uint8_t(colours[i]);
            continue;
        }
        const uint16_t word = layout.depth == 15 ? uint16_t(colours[i] << 1) : uint16_t(colours[i]);
        const TansuRgbQuad q = X68kColour(word);
        picture.pixels[i * 3] = q.blue;
        picture.pixels[i * 3 + 1] = q.green;
        picture.pixels[i * 3 + 2] = q.red;
    }
    return kOk;
}

}  // namespace pic
