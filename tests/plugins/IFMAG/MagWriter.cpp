/*
 * Encodes an indexed picture as a complete MAG file in memory. WriteMag first widens the picture
 * to whole flag bytes and packs it into two-byte units, then walks the units line by line,
 * gathering flags and literal bytes in separate buffers, and writes the header last, because its
 * offsets depend on the buffer sizes. WriteMagHeader makes a file with the given edges, unchecked,
 * and zeros for contents. Both start from the same preamble, and header offsets count from the
 * byte after it.
 */
#include "MagWriter.h"

#include <cstring>

namespace {

void Put16(std::vector<uint8_t> &out, std::size_t at, unsigned v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t> &out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// The name is cut or padded to 18 bytes, which puts the comment at byte 30. 0x1A ends the comment,
// so the comment itself must not hold that byte.
std::vector<uint8_t> Preamble(const std::string &user, const std::string &comment) {
    std::vector<uint8_t> out = {'M', 'A', 'K', 'I', '0', '2', ' ', ' ', 'T', 'E', 'S', 'T'};
    std::string name = user;
    name.resize(18, ' ');
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), comment.begin(), comment.end());
    out.push_back(0x1A);
    return out;
}

}  // namespace

std::vector<uint8_t> WriteMag(const MagPicture &p) {
    const unsigned pixelsPerUnit = p.colours256 ? 2 : 4;
    const unsigned align = p.colours256 ? 4 : 8;
    const unsigned x1 = p.x0 + p.width - 1;
    // Widened to whole flag bytes of two units, so the unit count is even. Edges 3 to 15 in 16
    // colours become 0 to 15: 4 units, 2 flag bytes a line.
    const unsigned left = p.x0 / align * align, right = x1 / align * align + align - 1;
    const unsigned units = (right - left + 1) / pixelsPerUnit;

    // The picture as stored: two bytes per unit, pixels outside the picture 0.
    std::vector<std::vector<uint8_t>> stored(p.height, std::vector<uint8_t>(units * 2, 0));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const unsigned column = p.x0 + x - left;
            const uint8_t v = p.pixels[y * p.width + x];
            if (p.colours256)
                stored[y][column] = v;
            else
                stored[y][column / 2] |= uint8_t(column % 2 ? v : v << 4);
        }

    // Indexed by flag: units to the left, then lines up. Entry 0 is not a copy place; flag 0 means
    // literal bytes.
    static const int places[16][2] = {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2},
                                      {2, 2}, {0, 4}, {1, 4}, {2, 4}, {0, 8}, {1, 8}, {2, 8}, {0, 16}};
    std::vector<uint8_t> flagA, flagB, data;
    int bitCount = 0;
    std::vector<uint8_t> previous(units / 2, 0);
    for (int y = 0; y < p.height; ++y) {
        std::vector<uint8_t> flags(units / 2, 0);
        for (unsigned u = 0; u < units; ++u) {
            int chosen = 0;
            for (int f = 1; f < 16 && !chosen; ++f) {
                const int dx = places[f][0], dy = places[f][1];
                if (dy > y || unsigned(dx) > u) continue;
                if (stored[y - dy][(u - dx) * 2] == stored[y][u * 2] &&
                    stored[y - dy][(u - dx) * 2 + 1] == stored[y][u * 2 + 1])
                    chosen = f;
            }
            if (!chosen) {
                data.push_back(stored[y][u * 2]);
                data.push_back(stored[y][u * 2 + 1]);
            }
            flags[u / 2] |= uint8_t(u % 2 ? chosen : chosen << 4);
        }
        for (std::size_t i = 0; i < flags.size(); ++i) {
            const uint8_t change = flags[i] ^ previous[i];
            // bitCount runs on across lines, so one flag A byte may cover flags of several lines.
            // An unchanged flag byte costs a 0 bit here and nothing in flag B.
            if (bitCount % 8 == 0) flagA.push_back(0);
            if (change) {
                flagA.back() |= uint8_t(0x80 >> (bitCount % 8));
                flagB.push_back(change);
            }
            ++bitCount;
        }
        previous = flags;
    }
    if (flagA.size() % 2) flagA.push_back(0);

    std::vector<uint8_t> out = Preamble(p.user, p.comment);
    const std::size_t base = out.size();
    const unsigned colours = p.colours256 ? 256 : 16;
    out.resize(base + 32 + colours * 3, 0);
    out[base + 3] = uint8_t((p.colours256 ? 0x80 : 0) | (p.lines200 ? 1 : 0));
    Put16(out, base + 4, p.x0);
    Put16(out, base + 6, p.y0);
    Put16(out, base + 8, x1);
    Put16(out, base + 10, p.y0 + p.height - 1);
    // The offsets follow the order in which the buffers are appended below. Flag A starts at 80
    // with 16 colours and at 800 with 256.
    const uint32_t offA = 32 + colours * 3, offB = offA + uint32_t(flagA.size());
    const uint32_t offP = offB + uint32_t(flagB.size());
    Put32(out, base + 12, offA);
    Put32(out, base + 16, offB);
    Put32(out, base + 20, uint32_t(flagB.size()));
    Put32(out, base + 24, offP);
    Put32(out, base + 28, uint32_t(data.size()));
    for (unsigned i = 0; i < colours && i < p.palette.size(); ++i) {
        out[base + 32 + i * 3] = p.palette[i][1];  // green, red, blue
        out[base + 33 + i * 3] = p.palette[i][0];
        out[base + 34 + i * 3] = p.palette[i][2];
    }
    out.insert(out.end(), flagA.begin(), flagA.end());
    out.insert(out.end(), flagB.begin(), flagB.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> WriteMagHeader(unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
    std::vector<uint8_t> out = Preamble("BIG", "");
    const std::size_t base = out.size();
    // The offsets and sizes below fit these bytes exactly (112 + 32 = 32 + 48 + 64), so a refusal
    // can be put down to the edges and not to missing data.
    out.resize(base + 32 + 48 + 64, 0);
    Put16(out, base + 4, x0);
    Put16(out, base + 6, y0);
    Put16(out, base + 8, x1);
    Put16(out, base + 10, y1);
    Put32(out, base + 12, 80);
    Put32(out, base + 16, 96);
    Put32(out, base + 20, 16);
    Put32(out, base + 24, 112);
    Put32(out, base + 28, 32);
    return out;
}
