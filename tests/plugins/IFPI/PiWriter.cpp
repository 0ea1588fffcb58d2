/*
 * Encodes an indexed picture as a Pi file: header, optional palette, then one bit stream. WritePi
 * puts two imagined lines above the picture so that copies have a source from the first pixel on,
 * then switches between copies and runs of literal pairs, choosing by trial against the original
 * pixels. Literal colours go through a ColourCoder whose lists change as colours are coded, so
 * they have to be put once each, in stream order. WritePiHeader shares the header code and appends
 * zeros in place of a stream.
 */
#include "PiWriter.h"

#include <algorithm>

#include "tests/plugins/PluginKit/TestBitWriter.h"

namespace {

using spitest::BitWriter;

class ColourCoder {
public:
    explicit ColourCoder(unsigned bits) : m_bits(bits), m_lists(1u << bits) {
        const unsigned colours = 1u << bits;
        // List c starts as c, c - 1 and so on down, wrapping round: for colour 3 of 16 it is 3, 2,
        // 1, 0, 15 and down to 4.
        for (unsigned c = 0; c < colours; ++c)
            for (unsigned k = 0; k < colours; ++k) m_lists[c].push_back(uint8_t((c + colours - k) % colours));
    }
    // Codes the rank the colour has now, then moves it to the front, so the same two neighbours
    // cost two bits if they come again at once. The colour must be below 1 << bits, or the search
    // runs off the list.
    void Put(BitWriter &out, uint8_t left, uint8_t colour) {
        std::vector<uint8_t> &list = m_lists[left];
        unsigned rank = 0;
        while (list[rank] != colour) ++rank;
        list.erase(list.begin() + rank);
        list.insert(list.begin(), colour);
        if (rank < 2) {
            out.Put(2 | rank, 2);  // 1x
            return;
        }
        unsigned n = 1;
        while ((2u << n) <= rank) ++n;  // rank in [2^n, 2^(n+1))
        out.Put(0, 1);
        for (unsigned k = 1; k < n; ++k) out.Put(1, 1);
        // The longest group needs no closing 0, as no longer one exists. With 4 bits, rank 5 is 0
        // 1 0 01 and rank 13 is 0 11 101.
        if (n < m_bits - 1) out.Put(0, 1);
        out.Put(rank - (1u << n), int(n));
    }

private:
    unsigned m_bits;
    std::vector<std::vector<uint8_t>> m_lists;
};

// Needs at least one pair. Five pairs give n = 2 and the bits 11 0 01.
void PutLength(BitWriter &out, std::size_t pairs) {
    int n = 0;
    while ((std::size_t(2) << n) <= pairs) ++n;  // pairs in [2^n, 2^(n+1))
    for (int k = 0; k < n; ++k) out.Put(1, 1);
    out.Put(0, 1);
    out.Put(uint32_t(pairs - (std::size_t(1) << n)), n);
}

void PutPlace(BitWriter &out, int place) {
    if (place < 3)
        out.Put(uint32_t(place), 2);
    else
        out.Put(place == 3 ? 6 : 7, 3);
}

std::vector<uint8_t> Header(unsigned width, unsigned height, unsigned bits, unsigned mode, unsigned n, unsigned m,
                            const std::string &comment, const std::vector<uint8_t> &machineData) {
    std::vector<uint8_t> out = {'P', 'i'};
    out.insert(out.end(), comment.begin(), comment.end());
    out.push_back(0x1A);
    out.push_back('x');  // filler before the true end of the comment
    out.push_back(0);
    out.push_back(uint8_t(mode));
    out.push_back(uint8_t(n));
    out.push_back(uint8_t(m));
    out.push_back(uint8_t(bits));
    out.insert(out.end(), {'T', 'E', 'S', 'T'});
    out.push_back(uint8_t(machineData.size() >> 8));
    out.push_back(uint8_t(machineData.size()));
    out.insert(out.end(), machineData.begin(), machineData.end());
    out.insert(out.end(), {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height)});
    return out;
}

}  // namespace

std::vector<uint8_t> WritePi(const PiPicture &p) {
    std::vector<uint8_t> out =
        Header(p.width, p.height, p.bits, p.storePalette ? 0 : 0x80, p.aspectN, p.aspectM, p.comment, p.machineData);
    if (p.storePalette)
        for (unsigned i = 0; i < (1u << p.bits); ++i) out.insert(out.end(), p.palette[i].begin(), p.palette[i].end());

    const std::size_t w = std::size_t(p.width), start = 2 * w, end = start + w * p.height;
    std::vector<uint8_t> image(end);
    const uint8_t first = p.pixels[0], second = p.pixels.size() > 1 ? p.pixels[1] : p.pixels[0];
    // Filled by index parity from 0, so the picture's first pair always equals the pair two lines
    // up, which makes the first step a copy.
    for (std::size_t i = 0; i < start; ++i) image[i] = i % 2 ? second : first;
    for (std::size_t i = 0; i < w * p.height; ++i) image[start + i] = p.pixels[i];

    BitWriter bits;
    ColourCoder colours(p.bits);
    colours.Put(bits, 0, first);
    colours.Put(bits, first, second);

    // Longest copy (in pairs) from place at pos; 0 when the place is unusable or differs.
    auto match = [&](std::size_t pos, int place) -> std::size_t {
        const std::size_t back[5] = {std::size_t(image[pos - 1] == image[pos - 2] ? 4 : 2), w, 2 * w, w - 1, w + 1};
        if (back[place] > pos || back[place] == 0) return 0;
        const std::size_t from = pos - back[place];
        std::size_t n = 0;
        while (pos + n < end && image[from + n] == image[pos + n]) ++n;
        // Five matching pixels before a difference count as two pairs; five that reach the end
        // count as three, the last half falling outside the picture.
        if (pos + n < end) n -= n % 2;  // whole pairs only, except where the picture ends
        return (n + 1) / 2;
    };
    auto best = [&](std::size_t pos, int excluded, int &place) {
        std::size_t longest = 0;
        for (int q = 0; q < 5; ++q) {
            if (q == excluded) continue;
            const std::size_t n = match(pos, q);
            if (n > longest) {
                longest = n;
                place = q;
            }
        }
        return longest;
    };

    std::size_t pos = start;
    int previous = -1;
    while (pos < end) {
        int place = -1;
        const std::size_t pairs = best(pos, previous, place);
        if (pairs) {
            PutPlace(bits, place);
            PutLength(bits, pairs);
            pos = std::min(end, pos + 2 * pairs);
            previous = place;
            continue;
        }
        // previous is a real place here: the first step is a copy, and a literal run stops only at
        // the end of the picture or where a copy exists.
        PutPlace(bits, previous);  // the same place again: literal pairs follow
        for (;;) {
            for (int k = 0; k < 2; ++k) {
                // An odd pixel count can leave half a pair at the end; colour 0 fills it.
                const uint8_t colour = pos < end ? image[pos] : 0;
                colours.Put(bits, image[pos - 1], colour);
                if (pos < end) ++pos;
            }
            int unused;
            // After literals no place is excluded, hence -1 here and for previous below.
            const bool more = pos < end && best(pos, -1, unused) == 0;
            bits.Put(more ? 1 : 0, 1);
            if (!more) break;
        }
        previous = -1;
    }
    bits.Put(0, 16);  // padding
    out.insert(out.end(), bits.bytes.begin(), bits.bytes.end());
    return out;
}

std::vector<uint8_t> WritePiHeader(unsigned width, unsigned height, unsigned bits) {
    // Mode 0x80 means no stored palette, so the zeros stand directly where the bit stream would
    // begin.
    std::vector<uint8_t> out = Header(width, height, bits, 0x80, 0, 0, "", {});
    out.resize(out.size() + 64, 0);
    return out;
}
