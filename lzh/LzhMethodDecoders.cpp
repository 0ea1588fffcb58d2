/*
 * Decodes packed streams into a Window, which holds the history and tells when the wanted total is
 * reached. Apart from the stored copy, the decoders share one loop: read a token, put a literal or
 * copy a match, then check the input and the sink. A token that ran past the end of the input has
 * therefore already reached the window when false is returned, while a sink that refuses data ends
 * the loop with true. The Huffman decoders share one numbering: below 256 is a literal, from 256
 * on a match of symbol - 253 bytes, so 256 means 3.
 */
#include "LzhMethodDecoders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "LzhBlockHuffman.h"
#include "LzhDynamicHuffman.h"
#include "LzhHuffmanTable.h"

namespace lzh {

namespace {
// Code lengths of the upper six position bits of -lh1-.
constexpr uint8_t kLh1PositionLengths[64] = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};
}  // namespace

DecodeStatus CopyStored(ByteSource &src, uint64_t packedSize, Window &w) {
    // Packed bytes beyond what the window still needs are left unread.
    uint64_t left = std::min(packedSize, w.Total() - w.Count());
    while (left > 0) {
        // One read goes no further than the next flush point, as the source writes directly at the
        // cursor.
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(left, w.NextFlush() - w.Count()));
        const std::size_t got = src.Read(w.Cursor(), want);
        // Advance comes before the short-read test, so that the bytes of a truncated source still
        // count as output.
        if (!w.Advance(w.Count() + got)) return DecodeStatus::Stopped;
        if (got < want) return DecodeStatus::Truncated;
        left -= got;
    }
    return w.Done() ? DecodeStatus::Ok : DecodeStatus::BadData;
}

// Literals/lengths by the adaptive tree, the upper position bits by a fixed code.
bool DecodeLh1(BitInput &in, Window &w) {
    // The 64 lengths form a complete code: 1/8 + 3/16 + 8/32 + 12/64 + 24/128 + 16/256 = 1.
    auto pos = std::make_unique<HuffmanTable<64, 8>>();
    std::memcpy(pos->length, kLh1PositionLengths, 64);
    pos->Build(64);
    auto tree = std::make_unique<DynamicHuffman>();
    while (!w.Done()) {
        int c = tree->Child(DynamicHuffman::kRoot);
        while (!tree->IsLeaf(c)) c = tree->Child(c + static_cast<int>(in.Get(1)));
        // A leaf holds its symbol plus kNodes. The tree must be updated after each symbol, literal
        // or match, or the codes that follow are read wrongly.
        c -= DynamicHuffman::kNodes;
        tree->Update(c);
        if (c < 256) {
            w.Put(static_cast<uint8_t>(c));
        } else {
            const int upper = pos->Read(in);
            if (upper < 0) return false;
            // Six coded bits and six plain ones give 0 to 4095, hence distances 1 to 4096.
            const uint32_t p = (static_cast<uint32_t>(upper) << 6) | in.Get(6);
            w.Copy(p + 1, static_cast<uint32_t>(c - 253));
        }
        if (in.PastEnd()) return false;
        if (w.Stopped()) return true;
    }
    return true;
}

// The last length symbol takes 8 more bits; the position tree gains a class for each 64 bytes of
// output, up to the 8 KiB window.
bool DecodeLh2(BitInput &in, Window &w) {
    constexpr int kSymbols = 286, kEscape = kSymbols - 1, kClasses = 128, kClassSize = 64;
    BlockHuffman chars = BlockHuffman::Full(kSymbols);
    BlockHuffman positions = BlockHuffman::Growing(kClasses);
    // Inner nodes are numbers from 0 up and leaves are complemented symbols, so the walk ends at
    // the first negative value and ~c gives the symbol back.
    auto walk = [&in](const BlockHuffman &t) {
        int c = t.Child(BlockHuffman::kRoot);
        while (c >= 0) c = t.Branch(c, in.Get(1));
        return ~c;
    };
    uint64_t done = 0, nextClass = kClassSize;
    while (!w.Done()) {
        int c = walk(chars);
        chars.Update(c);
        // Update has to see the bare symbol 285, so the extra bits are added after it. They extend
        // the lengths to 32 (285 - 253) through 287 (540 - 253).
        if (c == kEscape) c += static_cast<int>(in.Get(8));
        if (c < 256) {
            w.Put(static_cast<uint8_t>(c));
            ++done;
        } else {
            // Classes are added just before a match, and several may be due after a run of
            // literals or a long copy. With 64 bytes done the farthest position is 63, still class
            // 0; with 65 it is 64, so class 1 is added and the next is due beyond 128.
            while (done > nextClass && positions.Leaves() < kClasses) {
                positions.AddLeaf(static_cast<int>(nextClass / kClassSize));
                nextClass += kClassSize;
            }
            const int upper = walk(positions);
            positions.Update(upper);
            const uint32_t p = (static_cast<uint32_t>(upper) << 6) | in.Get(6);
            const uint32_t len = static_cast<uint32_t>(c - 253);
            w.Copy(p + 1, len);
            done += len;
        }
        if (in.PastEnd()) return false;
        if (w.Stopped()) return true;
    }
    return true;
}

namespace {

class Lh3Decoder {
public:
    explicit Lh3Decoder(BitInput &in) : m_in(in), m_c(new HuffmanTable<kN1, 12>), m_p(new HuffmanTable<kNP, 8>) {}

    bool Run(Window &w) {
        while (!w.Done()) {
            // The block length counts tokens, not bytes, and both codes are replaced at each block
            // start. A stored 0 stands for 65536, which keeps the decrement below from wrapping.
            if (m_blockLeft == 0) {
                m_blockLeft = m_in.Get(16);
                if (!ReadCodeTree()) return false;
                if (m_in.Get(1) ? !ReadPositionTree() : !FixedPositions()) return false;
                if (m_blockLeft == 0) m_blockLeft = 0x10000;
            }
            --m_blockLeft;
            int c = m_c->Read(m_in);
            if (c < 0) return false;
            if (c == kN1 - 1) c += static_cast<int>(m_in.Get(8));
            if (c < 256) {
                w.Put(static_cast<uint8_t>(c));
            } else {
                const int j = m_p->Read(m_in);
                if (j < 0) return false;
                const uint32_t pos = (static_cast<uint32_t>(j) << 6) | m_in.Get(6);
                w.Copy(pos + 1, static_cast<uint32_t>(c - 253));
            }
            if (m_in.PastEnd()) return false;
            if (w.Stopped()) return true;
        }
        return true;
    }

private:
    static constexpr int kN1 = 286, kNP = 128;

    // Complete codes only; three leading lengths of 1 announce a single symbol.
    static bool Complete(const uint8_t *len, int n) {
        // Sums the code space in units of 2^-16: a length of 1 takes 32768, one of 16 takes 1.
        // Both oversubscribed and incomplete sets fail, as does a set of only zeros.
        uint32_t kraft = 0;
        for (int i = 0; i < n; ++i)
            if (len[i]) kraft += 1u << (16 - len[i]);
        return kraft == (1u << 16);
    }
    bool ReadCodeTree() {
        uint8_t *len = m_c->length;
        for (int i = 0; i < kN1;) {
            len[i] = m_in.Get(1) ? static_cast<uint8_t>(m_in.Get(4) + 1) : 0;
            // Three codes of length 1 would need 3/2 of the code space, so no valid set starts
            // this way and the pattern is free to serve as a marker.
            if (++i == 3 && len[0] == 1 && len[1] == 1 && len[2] == 1) {
                const int c = static_cast<int>(m_in.Get(9));
                // Nine bits reach 511, beyond the 286 symbols; the seven bits of the position tree
                // cannot exceed its 128 classes and need no such test.
                if (c >= kN1) return false;
                m_c->SetConstant(kN1, static_cast<unsigned>(c));
                return true;
            }
        }
        return Complete(len, kN1) && m_c->Build(kN1);
    }
    bool ReadPositionTree() {
        uint8_t *len = m_p->length;
        for (int i = 0; i < kNP;) {
            len[i] = static_cast<uint8_t>(m_in.Get(4));
            if (++i == 3 && len[0] == 1 && len[1] == 1 && len[2] == 1) {
                m_p->SetConstant(kNP, m_in.Get(7));
                return true;
            }
        }
        return Complete(len, kNP) && m_p->Build(kNP);
    }
    // The stock position code: 1 class of 2 bits, 2 of 4, 3 of 5, 7 of 6, 18 of 7, 47 of 8, 50 of 9.
    bool FixedPositions() {
        // The counts add up to the 128 classes and fill the code space exactly, so no completeness
        // test is made.
        static const int kCounts[][2] = {{2, 1}, {4, 2}, {5, 3}, {6, 7}, {7, 18}, {8, 47}, {9, 50}};
        int i = 0;
        for (auto &e : kCounts)
            for (int k = 0; k < e[1]; ++k) m_p->length[i++] = static_cast<uint8_t>(e[0]);
        return m_p->Build(kNP);
    }

    BitInput &m_in;
    uint32_t m_blockLeft = 0;
    std::unique_ptr<HuffmanTable<kN1, 12>> m_c;
    std::unique_ptr<HuffmanTable<kNP, 8>> m_p;
};

}  // namespace

bool DecodeLh3(BitInput &in, Window &w) {
    Lh3Decoder d(in);
    return d.Run(w);
}

// Flag bit, 11-bit absolute position, 4-bit length.
bool DecodeLzs(BitInput &in, Window &w) {
    uint32_t loc = 0;
    while (!w.Done()) {
        if (in.Get(1)) {
            w.Put(static_cast<uint8_t>(in.Get(8)));
            ++loc;
        } else {
            const uint32_t matchpos = in.Get(11);
            const uint32_t len = in.Get(4) + 2;
            // Turns the absolute ring position into a distance. At loc 100, matchpos 72 gives 100
            // - 72 - 18 = 10, so distance 11 and source byte 89. A negative difference wraps in
            // unsigned arithmetic and the mask brings it back to 0 to 2047.
            const uint32_t dist = ((loc - matchpos - 18) & 0x7FF) + 1;
            w.Copy(dist, len);
            loc += len;
        }
        if (in.PastEnd()) return false;
        if (w.Stopped()) return true;
    }
    return true;
}

// Flag bytes, 12-bit absolute position into a history preset with a fixed pattern.
bool DecodeLz5(BitInput &in, Window &w) {
    std::size_t at = 0;
    // The preset takes 256 runs of 13 equal bytes (3328), 256 rising, 256 falling and 128 zeros,
    // 3968 in all; the last 128 bytes keep their spaces.
    std::vector<uint8_t> hist(4096, ' ');
    for (int i = 0; i < 256; ++i) std::memset(hist.data() + at, i, 13), at += 13;
    for (int i = 0; i < 256; ++i) hist[at++] = static_cast<uint8_t>(i);
    for (int i = 0; i < 256; ++i) hist[at++] = static_cast<uint8_t>(255 - i);
    std::memset(hist.data() + at, 0, 128);
    uint32_t loc = 0;
    int flags = 0, flagCount = 0;
    while (!w.Done()) {
        if (flagCount == 0) {
            flags = in.GetByte();
            flagCount = 8;
        }
        --flagCount;
        const uint32_t c = in.GetByte();
        if (flags & 1) {
            w.Put(static_cast<uint8_t>(c));
            hist[loc & 0xFFF] = static_cast<uint8_t>(c);
            ++loc;
        } else {
            const uint32_t hi = in.GetByte();
            // The second byte gives position bits 8 to 11 in its high nibble and the length, 3 to
            // 18, in its low one.
            const uint32_t matchpos = c | ((hi & 0xF0) << 4);
            uint32_t len = (hi & 0x0F) + 3;
            // Stream positions run 18 behind the slots of hist: position 4078 is slot 0, where the
            // first output byte goes.
            uint32_t src = (matchpos + 18) & 0xFFF;
            // Matches may refer to the preset, which was never output, so they are read from hist.
            // Going byte by byte lets a match overlap itself: a source one behind loc repeats the
            // last byte.
            while (len-- && !w.Done()) {
                const uint8_t b = hist[src];
                w.Put(b);
                hist[loc & 0xFFF] = b;
                ++loc;
                src = (src + 1) & 0xFFF;
            }
        }
        // Flags are used from the lowest bit up, one per token.
        flags >>= 1;
        if (in.PastEnd()) return false;
        if (w.Stopped()) return true;
    }
    return true;
}

}  // namespace lzh
