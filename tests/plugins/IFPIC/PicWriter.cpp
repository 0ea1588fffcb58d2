/*
 * Encodes a picture as a PIC file by acting out the reader. WritePic walks the pixels as a reader
 * would show them and, where the next one would be wrong, codes the distance, the new colour and
 * perhaps a chain that marks the same colour's edge on the lines below. Marks, colour cache and
 * current colour are state that both sides must change in the same order, so an update left out or
 * moved can put later codes out of step. A palette, for 8 bits or less, precedes the bit stream.
 */
#include "PicWriter.h"

#include <algorithm>

#include "tests/plugins/PluginKit/TestBitWriter.h"

namespace {

using spitest::BitWriter;

// Lengths 1..2 as 0x, 3..6 as 10xx, 7..14 as 110xxx, ...
void PutLength(BitWriter &out, uint64_t length) {
    // The length must be at least 1. Length 9 gives a = 3: the bits 110, then 9 - 7 = 2 in three
    // bits, 010.
    int a = 1;
    while (length > (uint64_t(2) << a) - 2) ++a;  // lengths of a bits: 2^a - 1 .. 2^(a+1) - 2
    for (int k = 1; k < a; ++k) out.Put(1, 1);
    out.Put(0, 1);
    out.Put(length - ((uint64_t(1) << a) - 1), a);
}

// Slots of the 128-colour cache in least-recently-used order, as the reader keeps them.
struct Cache {
    // The slots start as colour 0, so a 0 can hit the cache before it was ever put there.
    std::vector<uint32_t> colour = std::vector<uint32_t>(128, 0);
    std::vector<int> order;  // front = least recently used
    Cache() {
        for (int i = 0; i < 128; ++i) order.push_back(i);
    }
    void Use(int slot) {
        order.erase(std::find(order.begin(), order.end(), slot));
        order.push_back(slot);
    }
};

}  // namespace

std::vector<uint8_t> WritePic(const PicPicture &p) {
    std::vector<uint8_t> out = {'P', 'I', 'C'};
    out.insert(out.end(), p.comment.begin(), p.comment.end());
    out.insert(out.end(), {0x1A, 'z', 0, 0, uint8_t(p.model), 0, uint8_t(p.depth), uint8_t(p.width >> 8),
                           uint8_t(p.width), uint8_t(p.height >> 8), uint8_t(p.height)});
    if (p.depth <= 8)
        for (unsigned i = 0; i < (1u << p.depth); ++i)
            out.insert(out.end(), {uint8_t(p.palette[i] >> 8), uint8_t(p.palette[i])});

    const std::size_t w = std::size_t(p.width), total = w * p.height;
    // No colour of up to 16 bits equals this, so it can stand for an unmarked pixel.
    const uint32_t none = 0xFFFFFFFFu;
    std::vector<uint32_t> mark(total, none);
    BitWriter bits;
    Cache cache;
    uint32_t current = 0;
    std::size_t last = 0;  // first pixel after the previous change point
    std::size_t j = 0;
    while (true) {
        // Walk as the reader does until a pixel differs from what it would show.
        while (j < total) {
            if (mark[j] != none && p.pixels[j] != mark[j]) break;  // a wrong mark is overridden by a change
            // A mark switches the colour without a coded change, which is what a chain saves.
            if (mark[j] != none) current = mark[j];
            if (p.pixels[j] != current) break;
            ++j;
        }
        // Adding 1 keeps the length codable when two changes are adjacent. The closing length
        // reaches one past the final pixel, and no colour follows it.
        PutLength(bits, j - last + 1);
        if (j >= total) break;
        const uint32_t colour = p.pixels[j];
        current = colour;
        if (p.depth <= 8) {
            bits.Put(colour, int(p.depth));
        } else {
            const auto hit = std::find(cache.colour.begin(), cache.colour.end(), colour);
            if (hit != cache.colour.end()) {
                const int slot = int(hit - cache.colour.begin());
                bits.Put(1, 1);
                bits.Put(uint64_t(slot), 7);
                cache.Use(slot);
            } else {
                bits.Put(0, 1);
                bits.Put(colour, int(p.depth));
                // A miss takes over the least recently used slot, which then becomes the newest.
                const int slot = cache.order.front();
                cache.colour[slot] = colour;
                cache.Use(slot);
            }
        }
        // Chain: follow the left edge of this colour down the lines.
        std::vector<int> steps;
        if (p.chains) {
            std::size_t x = j % w, y = j / w;
            for (;;) {
                if (y + 1 >= std::size_t(p.height)) break;
                int found = 9;
                // Straight down is tried first, then the nearer steps, and the first fit wins. The
                // target must start a run of the colour and be unmarked, so chains never share a
                // marked pixel.
                for (int step : {0, -1, 1, -2, 2}) {
                    const long nx = long(x) + step;
                    if (nx < 0 || nx >= long(w)) continue;
                    const std::size_t at = (y + 1) * w + std::size_t(nx);
                    const bool edge = nx == 0 || p.pixels[at - 1] != colour;
                    if (p.pixels[at] == colour && edge && mark[at] == none) {
                        found = step;
                        break;
                    }
                }
                if (found == 9) break;
                steps.push_back(found);
                x = std::size_t(long(x) + found);
                ++y;
                mark[y * w + x] = colour;
            }
        }
        bits.Put(steps.empty() ? 0 : 1, 1);
        if (!steps.empty()) {
            for (int step : steps) {
                // 00 opens the longer codes: 000 ends the chain, while 0010 and 0011 step two
                // pixels left and right.
                switch (step) {
                case -1: bits.Put(1, 2); break;
                case 0: bits.Put(2, 2); break;
                case 1: bits.Put(3, 2); break;
                case -2: bits.Put(2, 4); break;  // 0010
                default: bits.Put(3, 4); break;  // 0011
                }
            }
            bits.Put(0, 3);  // end of chain
        }
        ++j;
        last = j;
        // A change on the very last pixel ends the stream without a closing length.
        if (j >= total) break;
    }
    bits.Put(0, 16);
    out.insert(out.end(), bits.bytes.begin(), bits.bytes.end());
    return out;
}
