// PIC2 coded blocks, after the PIC2 module of the xv Japanese extension and the overview at
// https://ikemo.to/xv-jp-extension/e/pic2.html.
//
// Both kinds walk the block line by line. A pixel is on a chain (its colour was handed down
// from the line above), a change point (a new colour is coded), or it repeats the colour
// before it (for the first pixel of a line the last one of the line above; 0 at the start).
// Every change point and every chain pixel (except on the last line) tells whether its chain
// goes on to the next line, and where: straight down, or one or two pixels left or right.
//
// Run lengths (P2SF), a bit stream: the number of plain pixels up to the next change point
// (chain pixels not counted; 1023 stands for "the next 1023 chain pixels pass without a
// change point", and greater values are stored one higher); a colour is a rank in one of 256
// caches of 64 recent colours, chosen by the top 8 bits of the colour before it in green,
// red, blue order, or the colour itself in that order.
//
// Arithmetic (P2SS): a binary arithmetic coder with a 16-bit range, each decision in one of
// 128 contexts whose odds of a 0 open the block. Each pixel not on a chain decides whether it
// is a change point, in a context counting the change points just before it on its line and
// around it on the two lines above. A colour is a rank in one of 512 caches of 32 colours,
// chosen by the top 3 bits of each component of the pixel above (one cache below 3 bits a
// component, as the module reads those depths); or, on a miss, green told from the average
// of the pixels above and to the left, then red and blue from that average moved as far as
// green was.
#include "Pic2Streams.h"

#include "PluginKit/BitReader.h"
#include "PluginKit/Picture.h"

#include <algorithm>
#include <vector>

namespace pic2 {
namespace {

using pluginkit::kBrokenData;
using pluginkit::kOk;
using pluginkit::kStopped;

// Streams are read with this many zero bytes after their data: the coders may look a little
// past the last byte they need; a stream that runs further is damaged.
constexpr std::size_t kSlack = 4;

std::vector<uint8_t> WithSlack(std::span<const uint8_t> body) {
    std::vector<uint8_t> out(body.begin(), body.end());
    out.resize(out.size() + kSlack, 0);
    return out;
}

// The line above, the line being decoded (already holding the colours chains brought down to
// it) and the next line (receiving them), each chain mark with its kind (0 = none).
struct Lines {
    explicit Lines(unsigned width)
        : width(width), above(width, 0), current(width, 0), next(width, 0), chainHere(width, 0), chainNext(width, 0) {}

    void Mark(unsigned x, int step, uint32_t colour, uint8_t kind) {
        const int64_t at = int64_t(x) + step;
        if (at < 0 || at >= int64_t(width)) return;  // the chain leaves the block
        next[std::size_t(at)] = colour;
        chainNext[std::size_t(at)] = kind;
    }
    void Advance() {
        std::swap(above, current);
        std::swap(current, next);
        std::swap(chainHere, chainNext);
        std::fill(chainNext.begin(), chainNext.end(), 0);
    }

    unsigned width;
    std::vector<uint32_t> above, current, next;
    std::vector<uint8_t> chainHere, chainNext;
};

// Decoder of the arithmetic coder: range and code in 16 bits, the code always below the range.
class ArithmeticReader {
public:
    ArithmeticReader(pluginkit::BitReader &in, const uint16_t *zeroOdds) : m_in(in), m_zeroOdds(zeroOdds) {}

    bool Start() {
        m_code = m_in.Bits(16);
        return m_code < m_range;
    }
    unsigned Bit(unsigned context) {
        const uint32_t split = std::max<uint32_t>(1, (m_range >> 8) * m_zeroOdds[context] >> 8);
        unsigned bit = 0;
        if (m_code >= split) {
            m_code -= split;
            m_range -= split;
            bit = 1;
        } else {
            m_range = split;
        }
        while (m_range < 0x8000) {
            m_range <<= 1;
            m_code = (m_code << 1) | m_in.Bit();
        }
        return bit;
    }
    // 0..255: a group g (g zero decisions from context on, then a one), then g bits, lowest
    // first, from context + 8 on, added to 2^g - 1; eight zero decisions stand for 255.
    unsigned Number(unsigned context) {
        for (unsigned group = 0; group < 8; ++group) {
            if (!Bit(context + group)) continue;
            unsigned n = (1u << group) - 1;
            for (unsigned i = 0; i < group; ++i)
                if (Bit(context + 8 + i)) n += 1u << i;
            return n;
        }
        return 255;
    }
    // A component 0..top told from its prediction: 0, +1, -1, +2, -2, ... while there is room
    // on both sides, then the values left on the far side. -1 when out of range.
    int Component(unsigned context, int predicted, int top) {
        const int n = int(Number(context));
        const bool high = predicted > top / 2;
        const int room = high ? top - predicted : predicted;
        int value;
        if (n > 2 * room)
            value = high ? top - n : n;
        else
            value = n & 1 ? predicted + n / 2 + 1 : predicted - n / 2;
        return value <= top && value >= 0 ? value : -1;
    }

private:
    pluginkit::BitReader &m_in;
    const uint16_t *m_zeroOdds;
    uint32_t m_range = 0xFFFF, m_code = 0;
};

// Contexts of the arithmetic coder. Change-point contexts are the neighbour counts, 0..8.
constexpr unsigned kHitAfterHit = 15, kHitAfterMiss = 16, kCacheRank = 17, kGreen = 32, kRed = 48, kBlue = 64,
                   kChain = 80;  // + 6 x the kind of chain the pixel is on (0 for a change point)
constexpr unsigned kContexts = 128;

// Steps of chain kinds 1..5, in the order the coders try them.
constexpr int kChainSteps[5] = {0, -1, 1, -2, 2};

}  // namespace

int DecodeArithmetic(std::span<const uint8_t> body, const BlockShape &shape, const LineSink &sink) {
    if (body.size() < 2 * kContexts) return kBrokenData;
    uint16_t zeroOdds[kContexts];
    for (unsigned i = 0; i < kContexts; ++i) zeroOdds[i] = pluginkit::Be16(body.data() + 2 * i);
    const std::vector<uint8_t> stream = WithSlack(body.subspan(2 * kContexts));
    pluginkit::BitReader in(stream.data(), stream.size());
    ArithmeticReader coder(in, zeroOdds);
    if (!coder.Start()) return kBrokenData;

    const unsigned width = shape.width, height = shape.height, bits = shape.depth / 3;
    const int top = (1 << bits) - 1;
    Lines lines(width);
    // Change points near each pixel of this line and the next two.
    std::vector<uint8_t> near[3] = {std::vector<uint8_t>(width, 0), std::vector<uint8_t>(width, 0),
                                    std::vector<uint8_t>(width, 0)};
    const auto bump = [width](std::vector<uint8_t> &counts, int64_t x) {
        if (x >= 0 && x < int64_t(width)) ++counts[std::size_t(x)];
    };
    std::vector<uint32_t> cache(512 * 32, 0);
    std::vector<uint8_t> front(512, 0);
    unsigned hitContext = kHitAfterMiss;
    const auto field = [top](uint32_t value, unsigned shift) { return int(value >> shift & uint32_t(top)); };

    for (unsigned y = 0; y < height; ++y) {
        std::vector<uint8_t> &nearHere = near[y % 3], &nearNext = near[(y + 1) % 3], &nearAfter = near[(y + 2) % 3];
        std::fill(nearAfter.begin(), nearAfter.end(), 0);
        const uint32_t lineStart = y ? lines.above[width - 1] : 0;
        const bool chainsGoOn = y + 1 < height;
        const auto chain = [&](unsigned x, uint32_t colour, unsigned kind) {
            const unsigned base = kChain + 6 * kind;
            if (coder.Bit(base)) return;
            unsigned k = 1;
            while (k < 5 && !coder.Bit(base + k)) ++k;
            lines.Mark(x, kChainSteps[k - 1], colour, uint8_t(k));
        };
        uint32_t colour = lineStart;
        for (unsigned x = 0; x < width; ++x) {
            if (lines.chainHere[x]) {
                colour = lines.current[x];
                if (chainsGoOn) chain(x, colour, lines.chainHere[x]);
                continue;
            }
            if (!coder.Bit(nearHere[x])) {
                lines.current[x] = colour;
                continue;
            }
            const int64_t at = x;
            bump(nearHere, at + 1);
            bump(nearHere, at + 2);
            for (int64_t d = -1; d <= 1; ++d) {
                bump(nearNext, at + d);
                bump(nearAfter, at + d);
            }

            const uint32_t up = lines.above[x], left = x ? lines.current[x - 1] : lineStart;
            unsigned key = 0;  // one cache below 3 bits per component
            if (bits >= 3) {
                const unsigned r = unsigned(field(up, 2 * bits)) >> (bits - 3),
                               g = unsigned(field(up, bits)) >> (bits - 3), b = unsigned(field(up, 0)) >> (bits - 3);
                key = r << 6 | g << 3 | b;
            }
            uint32_t *slots = &cache[key * 32];
            const unsigned first = front[key];
            if (coder.Bit(hitContext)) {
                hitContext = kHitAfterMiss;
                const int r = (field(up, 2 * bits) + field(left, 2 * bits)) >> 1;
                const int g = (field(up, bits) + field(left, bits)) >> 1;
                const int b = (field(up, 0) + field(left, 0)) >> 1;
                const int green = coder.Component(kGreen, g, top);
                if (green < 0) return kBrokenData;
                const int red = coder.Component(kRed, std::clamp(r + green - g, 0, top), top);
                const int blue = coder.Component(kBlue, std::clamp(b + green - g, 0, top), top);
                if (red < 0 || blue < 0) return kBrokenData;
                colour = uint32_t(red) << 2 * bits | uint32_t(green) << bits | uint32_t(blue);
                front[key] = uint8_t((first + 31) & 31);
                slots[front[key]] = colour;
            } else {
                hitContext = kHitAfterHit;
                // The hit moves to the front, the front to half-way, half-way to the hit's place.
                const unsigned rank = coder.Number(kCacheRank);
                const unsigned half = (first + rank / 2) & 31, hit = (first + rank) & 31;
                colour = slots[hit];
                slots[hit] = slots[half];
                slots[half] = slots[first];
                slots[first] = colour;
            }
            lines.current[x] = colour;
            if (chainsGoOn) chain(x, colour, 0);
        }
        if (in.Overrun()) return kBrokenData;
        if (sink(y, lines.current.data())) return kStopped;
        lines.Advance();
    }
    return kOk;
}

int DecodeRunLength(std::span<const uint8_t> body, const BlockShape &shape, const LineSink &sink) {
    const std::vector<uint8_t> stream = WithSlack(body);
    pluginkit::BitReader in(stream.data(), stream.size());
    const unsigned width = shape.width, height = shape.height, depth = shape.depth, bits = depth / 3;
    Lines lines(width);
    std::vector<uint32_t> cache(256 * 64, 0);
    std::vector<uint8_t> front(256, 0);

    uint64_t plain = 0;       // plain pixels before the next change point
    unsigned chainsOnly = 0;  // chain pixels to pass before the next length
    bool damaged = false;
    const auto readLength = [&] {
        int ones = 0;
        while (in.Bit()) {
            if (++ones > 32) {
                damaged = true;
                return;
            }
        }
        uint64_t n = ones ? in.Bits(ones) + (uint64_t(1) << ones) - 1 : 0;
        if (n == 1023)
            chainsOnly = 1023;
        else if (n > 1023)
            --n;
        plain = n;
    };
    const auto readColour = [&](uint32_t before) {
        const uint32_t swapped = SwapRedGreen(before, bits);
        const unsigned key = depth >= 8 ? swapped >> (depth - 8) : swapped << (8 - depth);
        uint32_t *slots = &cache[key * 64];
        if (in.Bit()) return slots[(front[key] + in.Bits(6)) & 63];
        front[key] = uint8_t((front[key] + 63) & 63);
        slots[front[key]] = SwapRedGreen(in.Bits(int(depth)), bits);
        return slots[front[key]];
    };
    const auto chain = [&](unsigned x, uint32_t colour) {
        if (!in.Bit()) return;
        int step;
        if (in.Bit())
            step = 0;
        else if (in.Bit())
            step = in.Bit() ? -1 : -2;
        else
            step = in.Bit() ? 1 : 2;
        lines.Mark(x, step, colour, 1);
    };

    readLength();
    for (unsigned y = 0; y < height; ++y) {
        uint32_t colour = y ? lines.above[width - 1] : 0;
        for (unsigned x = 0; x < width; ++x) {
            const bool onChain = lines.chainHere[x] != 0;
            if (onChain) {
                colour = lines.current[x];
                chain(x, colour);
                if (chainsOnly && --chainsOnly == 0) readLength();
            } else if (chainsOnly || plain) {
                if (!chainsOnly) --plain;
                lines.current[x] = colour;
            } else {
                colour = readColour(colour);
                lines.current[x] = colour;
                chain(x, colour);
                readLength();
            }
        }
        if (damaged || in.Overrun()) return kBrokenData;
        if (sink(y, lines.current.data())) return kStopped;
        lines.Advance();
    }
    return kOk;
}

}  // namespace pic2
