// Pi decoder, after Yanagisawa's Pi loader/saver document for 16-colour pictures (2nd edition,
// 1991), in the English translation at https://mooncore.eu/bunny/txt/pitech_e.txt
// (overview at https://mooncore.eu/bunny/txt/pi-pic.htm).
//
// File (big-endian): "Pi", comment up to 0x1A, filler up to a 0 byte, mode (bit 7: no
// palette stored, use the default one), aspect n and m (n/m; 0 = square), bits per pixel (4
// or 8), machine code (4), size of machine data (16 bits) and the data, width, height, the
// palette (R, G, B per colour) unless omitted, then the bit stream (most significant bit
// first). Two colours start the stream and fill two virtual lines above the picture. Then
// the picture is a sequence of copies of pixel pairs from one of five places (two pixels
// left, or four when those two are alike; one line up; two lines up; one line up and one
// right; one line up and one left) with a length code, and, where the place code repeats the
// previous copy's place, runs of literal pixel pairs. Each literal colour is coded as its
// rank in a move-to-front list chosen by the pixel to its left.
#include "PiDecoder.h"

#include "PluginKit/BitReader.h"

#include <algorithm>
#include <cstring>

namespace pi {
namespace {

using pluginkit::kBrokenData;
using pluginkit::kNoMemory;
using pluginkit::kNotSupported;
using pluginkit::kOk;

struct Layout {
    pluginkit::PictureHeader header;
    unsigned bits = 4;
    bool defaultPalette = false;
    std::size_t palette = 0, stream = 0;
};

// Parses the header from data; kBrokenData when it does not lie within.
int ReadLayout(std::span<const uint8_t> data, Layout &out) {
    if (data.size() < 2 || data[0] != 'P' || data[1] != 'i') return kNotSupported;
    const std::size_t eof = pluginkit::FindByte(data, 2, 0x1A);
    if (eof == std::string_view::npos) return kBrokenData;
    const std::size_t zero = pluginkit::FindByte(data, eof + 1, 0);
    if (zero == std::string_view::npos || data.size() < zero + 11) return kBrokenData;
    const uint8_t *p = data.data() + zero + 1;
    const unsigned mode = p[0], n = p[1], m = p[2];
    out.bits = p[3];
    if (out.bits != 4 && out.bits != 8) return kNotSupported;
    const std::size_t machineData = pluginkit::Be16(p + 8);
    const std::size_t size = zero + 11 + machineData;
    if (data.size() < size + 4) return kBrokenData;
    const unsigned width = pluginkit::Be16(data.data() + size), height = pluginkit::Be16(data.data() + size + 2);
    out.defaultPalette = (mode & 0x80) != 0;
    out.palette = size + 4;
    out.stream = out.palette + (out.defaultPalette ? 0 : (std::size_t(3) << out.bits));
    if (data.size() < out.stream) return kBrokenData;

    pluginkit::PictureHeader &header = out.header;
    header.width = int32_t(width);
    header.height = int32_t(height);
    if (!pluginkit::SizeAllowed(width, height)) return width && height ? kNoMemory : kBrokenData;
    header.depth = int16_t(out.bits);
    if (n && m && n != m) {
        header.xDensity = uint16_t(n);
        header.yDensity = uint16_t(m);
    }
    header.text = pluginkit::TrimRight(std::string_view(reinterpret_cast<const char *>(data.data()) + 2, eof - 2));
    return kOk;
}

// The palette used without a stored one: for 16 colours the digital order (bit 0 blue,
// bit 1 red, bit 2 green; 8..15 the dim set), for 256 colours green, red, blue in 3, 3 and
// 2 bits.
TansuRgbQuad DefaultColour(unsigned bits, unsigned i) {
    if (bits == 8) {
        const auto scale = [](unsigned v, unsigned max) { return uint8_t(v * 255 / max); };
        return TansuRgbQuad{scale(i & 3, 3), scale(i >> 5, 7), scale((i >> 2) & 7, 7), 0};
    }
    if (i == 8) return TansuRgbQuad{0x44, 0x44, 0x44, 0};
    const uint8_t on = i < 8 ? 0xFF : 0x77;
    return TansuRgbQuad{uint8_t(i & 1 ? on : 0), uint8_t(i & 4 ? on : 0), uint8_t(i & 2 ? on : 0), 0};
}

class PiStream {
public:
    PiStream(std::span<const uint8_t> data, unsigned bits)
        : m_in(data.data(), data.size()), m_colours(1u << bits), m_maxPrefix(bits - 1),
          m_table(std::size_t(m_colours) * m_colours) {
        for (unsigned row = 0; row < m_colours; ++row)
            for (unsigned i = 0; i < m_colours; ++i)
                m_table[row * m_colours + i] = uint8_t((row - i) & (m_colours - 1));
    }

    uint8_t Colour(uint8_t left) {
        unsigned rank;
        if (m_in.Bit()) {
            rank = m_in.Bit();
        } else {
            unsigned n = 1;
            while (n < m_maxPrefix && m_in.Bit()) ++n;
            rank = (1u << n) + m_in.Bits(int(n));
        }
        uint8_t *row = &m_table[std::size_t(left) * m_colours];
        const uint8_t colour = row[rank];
        std::memmove(row + 1, row, rank);
        row[0] = colour;
        return colour;
    }
    int Place() {
        unsigned code = m_in.Bits(2);
        return code == 3 ? int(3 + m_in.Bit()) : int(code);
    }
    // Pixel pairs; bounded by the caller to the picture.
    uint64_t Length() {
        int n = 0;
        while (m_in.Bit()) {
            if (++n > 32) return 0;  // longer than any picture
        }
        return n == 0 ? 1 : (uint64_t(1) << n) + m_in.Bits(n);
    }
    bool More() { return m_in.Bit() != 0; }
    bool Overrun() const { return m_in.Overrun(); }

private:
    pluginkit::BitReader m_in;
    unsigned m_colours, m_maxPrefix;
    std::vector<uint8_t> m_table;
};

}  // namespace

bool IsPi(std::span<const uint8_t> head) {
    if (head.size() < 2 || head[0] != 'P' || head[1] != 'i') return false;
    Layout layout;
    const int result = ReadLayout(head, layout);
    return result == kOk || result == kNoMemory || result == kBrokenData;  // kBrokenData: header beyond the head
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
    picture.header = layout.header;
    if (!picture.Allocate(int64_t(width), int64_t(height), int(layout.bits))) return kNoMemory;
    const unsigned colours = 1u << layout.bits;
    picture.palette.resize(colours);
    for (unsigned i = 0; i < colours; ++i) {
        if (layout.defaultPalette) {
            picture.palette[i] = DefaultColour(layout.bits, i);
        } else {
            const uint8_t *rgb = data.data() + layout.palette + i * 3;
            picture.palette[i] = TansuRgbQuad{rgb[2], rgb[1], rgb[0], 0};
        }
    }

    // Two virtual lines, then the picture, as one run of pixels.
    const std::size_t start = 2 * width, end = start + width * height;
    std::vector<uint8_t> pixels(end);
    PiStream in(data.subspan(layout.stream), layout.bits);
    const uint8_t first = in.Colour(0);
    const uint8_t second = in.Colour(first);
    for (std::size_t i = 0; i < start; ++i) pixels[i] = i % 2 ? second : first;

    std::size_t pos = start, reported = 0;
    int previous = -1;
    while (pos < end) {
        const int place = in.Place();
        if (place == previous) {
            do {
                for (int k = 0; k < 2; ++k) {
                    const uint8_t colour = in.Colour(pixels[pos - 1]);
                    if (pos < end) pixels[pos++] = colour;
                }
            } while (in.More() && !in.Overrun());
            previous = -1;
        } else {
            std::size_t from;
            switch (place) {
            case 0: from = pos - (pixels[pos - 1] == pixels[pos - 2] ? 4 : 2); break;
            case 1: from = pos - width; break;
            case 2: from = pos - 2 * width; break;
            case 3: from = pos - width + 1; break;
            default: from = pos - width - 1; break;
            }
            if (from >= pos) return kBrokenData;  // before the virtual lines (wrapped), or not yet decoded
            const uint64_t pairs = in.Length();
            if (pairs == 0) return kBrokenData;
            const std::size_t count = std::size_t(std::min<uint64_t>(pairs * 2, end - pos));
            for (std::size_t i = 0; i < count; ++i) pixels[pos + i] = pixels[from + i];
            pos += count;
            previous = place;
        }
        if (in.Overrun()) return kBrokenData;
        const std::size_t row = (pos - start) / width;
        if (row >= reported + 16 && pos < end) {
            reported = row;
            if (progress.Report(int(row), int(height))) return pluginkit::kStopped;
        }
    }
    if (progress.Report(int(height), int(height))) return pluginkit::kStopped;
    std::memcpy(picture.pixels.data(), pixels.data() + start, width * height);
    return kOk;
}

}  // namespace pi
