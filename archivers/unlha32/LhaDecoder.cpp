// Decoders of every LZH method we read.
#include <algorithm>
#include <cstring>
#include <memory>

#include "BitReader.h"
#include "BlockHuffman.h"
#include "Crc16.h"
#include "DynamicHuffman.h"
#include "Huffman.h"
#include "LhaMethods.h"

namespace unlha {

// Gives fewer bytes than asked near the end and 0 once the data is used up.
std::size_t MemorySource::Read(uint8_t *buffer, std::size_t size) {
    std::size_t n = std::min(size, m_size - m_pos);
    std::memcpy(buffer, m_data + m_pos, n);
    m_pos += n;
    return n;
}

// The comparison is exact, including case and both hyphens; an id outside the table gives Unknown,
// which Decode answers with Unsupported.
Method MethodFromId(std::string_view id) {
    static const struct { const char *id; Method m; } kIds[] = {
        {"-lh0-", Method::Lh0}, {"-lh1-", Method::Lh1}, {"-lh2-", Method::Lh2}, {"-lh3-", Method::Lh3}, {"-lh4-", Method::Lh4}, {"-lh5-", Method::Lh5},
        {"-lh6-", Method::Lh6}, {"-lh7-", Method::Lh7}, {"-lzs-", Method::Lzs}, {"-lz5-", Method::Lz5},
        {"-lz4-", Method::Lz4}, {"-lhd-", Method::Lhd},
    };
    for (auto &e : kIds)
        if (id == e.id) return e.m;
    return Method::Unknown;
}

const char *MethodId(Method m) {
    switch (m) {
    case Method::Lh0: return "-lh0-";
    case Method::Lh1: return "-lh1-";
    case Method::Lh2: return "-lh2-";
    case Method::Lh3: return "-lh3-";
    case Method::Lh4: return "-lh4-";
    case Method::Lh5: return "-lh5-";
    case Method::Lh6: return "-lh6-";
    case Method::Lh7: return "-lh7-";
    case Method::Lzs: return "-lzs-";
    case Method::Lz5: return "-lz5-";
    case Method::Lz4: return "-lz4-";
    case Method::Lhd: return "-lhd-";
    default: return "-\?\?\?-";
    }
}

// Lhd counts as decodable: Decode returns an untouched result for it without reading or writing.
bool CanDecode(Method m) { return m != Method::Unknown; }
bool CanEncode(Method m) {
    return m == Method::Lh0 || m == Method::Lh1 || m == Method::Lh5 || m == Method::Lh6 || m == Method::Lh7;
}

// The window is 2 to this power, so 13 stands for 8 KiB. StaticDecoder also derives its number of
// position classes from it, so a wrong value here breaks the parsing and not just the reach of
// matches.
int DictionaryBits(Method m) {
    switch (m) {
    case Method::Lh1: return 12;
    case Method::Lh2: return 13;
    case Method::Lh3: return 13;
    case Method::Lh4: return 12;
    case Method::Lh5: return 13;
    case Method::Lh6: return 15;
    case Method::Lh7: return 16;
    case Method::Lzs: return 11;
    case Method::Lz5: return 12;
    default: return 0;
    }
}

namespace {

// Sliding window that hands full chunks to the sink and keeps the CRC.
class Window {
public:
    Window(ByteSink &sink, uint64_t total, int dictBits) : m_sink(sink), m_left(total) {
        // The buffer holds at least 128 KiB whatever the method, which makes for larger chunks to
        // the sink. Its size is a power of two so that m_mask can wrap positions.
        std::size_t size = std::size_t{1} << std::max(dictBits, 17);
        // A match may point before the first output byte; it then reads these blanks.
        m_buf.assign(size, ' ');
        m_mask = size - 1;
    }
    bool Done() const { return m_left == 0; }
    // Call it only while Done() is false: m_left is unsigned and would wrap below zero.
    void Put(uint8_t c) {
        m_buf[m_pos++] = c;
        --m_left;
        if (m_pos == m_buf.size()) Flush();
    }
    // Copies len bytes from dist bytes back (clipped to what is still wanted).
    void Copy(uint32_t dist, uint32_t len) {
        // The last match may be longer than the rest of the member; the surplus is dropped so that
        // the output has exactly the wanted size.
        if (len > m_left) len = static_cast<uint32_t>(m_left);
        // The unsigned difference wraps and the mask brings it into the buffer: with m_pos 5, dist
        // 10 and a buffer of 131072 bytes, src is 131067, near the end of the previous round.
        std::size_t src = (m_pos - dist) & m_mask;
        // The direct copy is used when neither side wraps. The comparison is strict because a copy
        // that exactly fills the buffer has to go through Put, which flushes it and starts again
        // at 0.
        if (src < m_pos && m_pos + len < m_buf.size()) {
            uint8_t *d = m_buf.data() + m_pos;
            const uint8_t *s = m_buf.data() + src;
            // The order matters when source and target overlap: dist 1 with len 5 repeats the last
            // byte five times, each step reading what the one before wrote. memcpy or memmove
            // would not do this.
            for (uint32_t i = 0; i < len; ++i) d[i] = s[i];
            m_pos += len;
            m_left -= len;
            return;
        }
        while (len--) {
            Put(m_buf[src]);
            src = (src + 1) & m_mask;
        }
    }
    // Passes on the bytes between m_flushed and m_pos. They stay in the buffer afterwards as
    // history for later matches, and the position returns to 0 only when the buffer is full. A
    // refused write sets m_stopped for good; the decoders look at it after each symbol.
    bool Flush() {
        if (m_pos > m_flushed) {
            m_crc = Crc16(m_crc, m_buf.data() + m_flushed, m_pos - m_flushed);
            m_written += m_pos - m_flushed;
            if (!m_sink.Write(m_buf.data() + m_flushed, m_pos - m_flushed)) m_stopped = true;
        }
        if (m_pos == m_buf.size()) m_pos = 0;
        m_flushed = m_pos;
        return !m_stopped;
    }
    bool Stopped() const { return m_stopped; }
    uint16_t Crc() const { return m_crc; }
    uint64_t Written() const { return m_written; }

private:
    ByteSink &m_sink;
    uint64_t m_left;
    std::vector<uint8_t> m_buf;
    std::size_t m_mask = 0, m_pos = 0, m_flushed = 0;
    uint16_t m_crc = 0;
    uint64_t m_written = 0;
    bool m_stopped = false;
};

// Limit of padding bits a damaged stream may read before it counts as truncated.
constexpr uint64_t kMaxOverrun = 16;

// kNC is 256 literals plus 254 match lengths: symbols 256 to 509 stand for 3 to 256 bytes. kNT
// covers the symbols that describe code lengths: 0 to 2 are runs of zeros, 3 to 18 the lengths 1
// to 16.
constexpr int kNC = 510, kNT = 19, kTBit = 5, kCBit = 9;

// Decodes blocks that each bring three Huffman tables: m_t describes the lengths of m_c, m_c codes
// literals and match lengths, and m_p codes the size class of a match position.
class StaticDecoder {
public:
    // A 13-bit window has 14 position classes, whose count fits in 4 bits; 15 and 16 bits give 16
    // and 17 classes and need 5.
    StaticDecoder(BitReader &in, int dictBits) : m_in(in), m_np(dictBits + 1), m_pbit(dictBits <= 13 ? 4 : 5) {}

    // Returns false on a damaged stream.
    bool Run(Window &w) {
        while (!w.Done()) {
            if (m_blockLeft == 0) {
                m_blockLeft = m_in.Get(16);
                // The order is that of the stream, and ReadCLen decodes with the m_t read just
                // before it.
                if (!ReadPtLen(m_t, kNT, kTBit, 3) || !ReadCLen() || !ReadPtLen(m_p, m_np, m_pbit, -1)) return false;
                // The count field has 16 bits, so a full block of 65536 symbols is written as 0.
                if (m_blockLeft == 0) m_blockLeft = 0x10000;
            }
            --m_blockLeft;
            int c = m_c.Decode(m_in);
            if (c < 0) return false;
            if (c < 256) {
                w.Put(static_cast<uint8_t>(c));
            } else {
                int j = m_p.Decode(m_in);
                if (j < 0) return false;
                // Class j gives the number of significant bits: 0 is position 0, 1 is position 1,
                // and 4 is 8 plus 3 more bits, so 8 to 15. The distance is one more than the
                // position.
                uint32_t pos = j == 0 ? 0 : (1u << (j - 1)) + m_in.Get(j - 1);
                w.Copy(pos + 1, static_cast<uint32_t>(c - 253));
            }
            if (m_in.Overrun() > kMaxOverrun) return false;
            // A sink that stops is not damage, so this returns true; Decode reads the stop from
            // the window.
            if (w.Stopped()) return true;
        }
        return true;
    }

private:
    // Reads the code lengths of a small table. A count of 0 means that a single symbol is in use
    // and follows by itself, taking no bits later. The entries after the last one sent stay 0,
    // that is, unused.
    bool ReadPtLen(HuffmanDecoder &table, int nn, int nbit, int special) {
        int n = static_cast<int>(m_in.Get(nbit));
        if (n == 0) {
            int c = static_cast<int>(m_in.Get(nbit));
            if (c >= nn) return false;
            table.SetConstant(c);
            return true;
        }
        if (n > nn) return false;
        uint8_t len[32] = {};
        int i = 0;
        while (i < n) {
            int c = static_cast<int>(m_in.Get(3));
            // Lengths 0 to 6 fit in the 3 bits. From 7 on each following 1 bit adds one and a 0
            // bit ends it, so 7 followed by 1, 1, 0 is length 9.
            if (c == 7) {
                while (m_in.Get(1)) {
                    if (++c > kMaxCodeBits) return false;
                }
            }
            len[i++] = static_cast<uint8_t>(c);
            if (i == special) {
                // For m_t, two bits after the third length tell how many zero lengths follow. This
                // may pass n but not nn, so len is not overrun.
                int z = static_cast<int>(m_in.Get(2));
                while (z-- > 0 && i < nn) len[i++] = 0;
            }
        }
        return table.Build(len, nn);
    }

    bool ReadCLen() {
        int n = static_cast<int>(m_in.Get(kCBit));
        if (n == 0) {
            int c = static_cast<int>(m_in.Get(kCBit));
            if (c >= kNC) return false;
            m_c.SetConstant(c);
            return true;
        }
        if (n > kNC) return false;
        uint8_t len[kNC] = {};
        int i = 0;
        while (i < n) {
            int c = m_t.Decode(m_in);
            if (c < 0) return false;
            if (c <= 2) {
                // Symbol 0 is one zero length, 1 is a run of 3 to 18 and 2 a run of 20 to 531.
                int run = c == 0 ? 1 : c == 1 ? static_cast<int>(m_in.Get(4)) + 3 : static_cast<int>(m_in.Get(kCBit)) + 20;
                // The longest run exceeds the table, so it is checked before anything is stored.
                if (i + run > kNC) return false;
                while (run--) len[i++] = 0;
            } else {
                // The first three symbols are taken by the runs, so symbol 3 means length 1.
                len[i++] = static_cast<uint8_t>(c - 2);
            }
        }
        return m_c.Build(len, kNC);
    }

    BitReader &m_in;
    int m_np, m_pbit;
    uint32_t m_blockLeft = 0;
    HuffmanDecoder m_c{12}, m_p{8}, m_t{8};
};

// -lh1-: adaptive Huffman literals/lengths, fixed-table upper position bits.
bool DecodeLh1(BitReader &in, Window &w) {
    // Lengths for the 64 values of the upper position bits: one of 3 bits, 3 of 4, 8 of 5, 12 of
    // 6, 24 of 7 and 16 of 8. Together they use up the code space exactly.
    static const uint8_t kPosLengths[64] = {
        3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
        7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    };
    HuffmanDecoder pos(8);
    pos.Build(kPosLengths, 64);
    auto tree = std::make_unique<DynamicHuffman>();
    while (!w.Done()) {
        // The two children of a node are neighbours, so the next bit is simply added to the index.
        // Leaves hold the symbol plus kNodes, which is taken off after the walk.
        int c = tree->Child(DynamicHuffman::kRoot);
        while (!tree->IsLeaf(c)) c = tree->Child(c + static_cast<int>(in.Get(1)));
        c -= DynamicHuffman::kNodes;
        // The tree changes after each symbol and has to follow the same sequence of updates as on
        // the packing side; a skipped one would shift all later codes.
        tree->Update(c);
        if (c < 256) {
            w.Put(static_cast<uint8_t>(c));
        } else {
            int upper = pos.Decode(in);
            // With upper 2 and low bits 5 the position is 133 and the distance 134.
            uint32_t p = (static_cast<uint32_t>(upper) << 6) | in.Get(6);
            w.Copy(p + 1, static_cast<uint32_t>(c - 253));
        }
        if (in.Overrun() > kMaxOverrun) return false;
        if (w.Stopped()) return true;
    }
    return true;
}

// -lh2-: adaptive Huffman literals/lengths (the last length symbol takes 8 more bits) and adaptive
// upper position bits whose tree gains a class for each 64 bytes of output, up to the 8 KiB window.
bool DecodeLh2(BitReader &in, Window &w) {
    constexpr int kSymbols = 286, kEscape = kSymbols - 1, kClasses = 128, kClassSize = 64;
    BlockHuffman chars = BlockHuffman::Full(kSymbols);
    BlockHuffman positions = BlockHuffman::Growing(kClasses);
    auto walk = [&in](const BlockHuffman &t) {
        int c = t.Child(BlockHuffman::kRoot);
        while (c >= 0) c = t.Branch(c, in.Get(1));
        // A negative entry is a leaf that stores the complement of its symbol.
        return ~c;
    };
    uint64_t done = 0, nextClass = kClassSize;
    while (!w.Done()) {
        int c = walk(chars);
        // The update takes the symbol as coded, before the extra bits are added, because the tree
        // knows only 286 symbols. The last one, 285, then becomes 285 to 540, which are lengths 32
        // to 287.
        chars.Update(c);
        if (c == kEscape) c += static_cast<int>(in.Get(8));
        if (c < 256) {
            w.Put(static_cast<uint8_t>(c));
            ++done;
        } else {
            // Classes are added only when a match needs them, and before its position is decoded.
            // With done at 200, classes 1, 2 and 3 have been added and nextClass is 256.
            while (done > nextClass && positions.Leaves() < kClasses) {
                positions.AddLeaf(static_cast<int>(nextClass / kClassSize));
                nextClass += kClassSize;
            }
            int upper = walk(positions);
            positions.Update(upper);
            uint32_t p = (static_cast<uint32_t>(upper) << 6) | in.Get(6);
            uint32_t len = static_cast<uint32_t>(c - 253);
            w.Copy(p + 1, len);
            done += len;
        }
        if (in.Overrun() > kMaxOverrun) return false;
        if (w.Stopped()) return true;
    }
    return true;
}

// -lh3-: static Huffman blocks of 286 literal/length symbols, 8 KiB window, 128 position classes.
class Lh3Decoder {
public:
    explicit Lh3Decoder(BitReader &in) : m_in(in) {}

    bool Run(Window &w) {
        while (!w.Done()) {
            if (m_blockLeft == 0) {
                m_blockLeft = m_in.Get(16);
                if (!ReadCodeTree()) return false;
                // One bit after the code tree tells whether the block brings its own position
                // lengths or uses the fixed ones.
                if (m_in.Get(1) ? !ReadPositionTree() : !FixedPositions()) return false;
                if (m_blockLeft == 0) m_blockLeft = 0x10000;
            }
            --m_blockLeft;
            int c = m_c.Decode(m_in);
            if (c < 0) return false;
            if (c == kN1 - 1) c += static_cast<int>(m_in.Get(8));
            if (c < 256) {
                w.Put(static_cast<uint8_t>(c));
            } else {
                int j = m_p.Decode(m_in);
                if (j < 0) return false;
                uint32_t pos = (static_cast<uint32_t>(j) << 6) | m_in.Get(6);
                w.Copy(pos + 1, static_cast<uint32_t>(c - 253));
            }
            if (m_in.Overrun() > kMaxOverrun) return false;
            if (w.Stopped()) return true;
        }
        return true;
    }

private:
    static constexpr int kN1 = 286, kNP = 128;

    // Each length has a flag bit: 0 for an unused symbol, 1 for 4 more bits giving 1 to 16. Three
    // codes of length 1 cannot exist together, so that start serves as the mark for a block with
    // one single symbol, sent in 9 bits.
    bool ReadCodeTree() {
        uint8_t len[kN1] = {};
        for (int i = 0; i < kN1;) {
            len[i] = m_in.Get(1) ? static_cast<uint8_t>(m_in.Get(4) + 1) : 0;
            if (++i == 3 && len[0] == 1 && len[1] == 1 && len[2] == 1) {
                int c = static_cast<int>(m_in.Get(9));
                if (c >= kN1) return false;
                m_c.SetConstant(c);
                return true;
            }
        }
        return m_c.Build(len, kN1);
    }
    bool ReadPositionTree() {
        uint8_t len[kNP] = {};
        for (int i = 0; i < kNP;) {
            len[i] = static_cast<uint8_t>(m_in.Get(4));
            if (++i == 3 && len[0] == 1 && len[1] == 1 && len[2] == 1) {
                // Seven bits cannot exceed 127, so the symbol needs no range check here.
                m_p.SetConstant(static_cast<int>(m_in.Get(7)));
                return true;
            }
        }
        return m_p.Build(len, kNP);
    }
    // The stock position code: 1 class of 2 bits, 2 of 4, 3 of 5, 7 of 6, 18 of 7, 47 of 8, 50 of 9.
    bool FixedPositions() {
        static const int kCounts[][2] = {{2, 1}, {4, 2}, {5, 3}, {6, 7}, {7, 18}, {8, 47}, {9, 50}};
        // Left uninitialised because the counts add up to 128 and fill it completely.
        uint8_t len[kNP];
        int i = 0;
        for (auto &e : kCounts)
            for (int k = 0; k < e[1]; ++k) len[i++] = static_cast<uint8_t>(e[0]);
        return m_p.Build(len, kNP);
    }

    BitReader &m_in;
    uint32_t m_blockLeft = 0;
    HuffmanDecoder m_c{12}, m_p{8};
};

// -lzs-: 2 KiB window, flag bit, 11-bit absolute position, 4-bit length.
bool DecodeLzs(BitReader &in, Window &w) {
    uint32_t loc = 0;
    while (!w.Done()) {
        if (in.Get(1)) {
            w.Put(static_cast<uint8_t>(in.Get(8)));
            ++loc;
        } else {
            uint32_t matchpos = in.Get(11);
            uint32_t len = in.Get(4) + 2;
            // Turns the absolute window position into a distance. The first output byte stands at
            // position 2031, so with loc 20 and matchpos 2031 the result is 20, back to that first
            // byte.
            uint32_t dist = ((loc - matchpos - 18) & 0x7FF) + 1;
            w.Copy(dist, len);
            loc += len;
        }
        if (in.Overrun() > kMaxOverrun) return false;
        if (w.Stopped()) return true;
    }
    return true;
}

// -lz5-: 4 KiB window preset with a fixed pattern, flag bytes, 12-bit absolute position.
bool DecodeLz5(BitReader &in, Window &w) {
    std::size_t at = 0;
    std::vector<uint8_t> preset(4096, ' ');
    // The preset takes 13 copies of each byte value (3328 bytes), then the values rising and
    // falling (256 each), then 128 zeros; the last 128 bytes keep their blanks.
    for (int i = 0; i < 256; ++i) std::memset(preset.data() + at, i, 13), at += 13;
    for (int i = 0; i < 256; ++i) preset[at++] = static_cast<uint8_t>(i);
    for (int i = 0; i < 256; ++i) preset[at++] = static_cast<uint8_t>(255 - i);
    std::memset(preset.data() + at, 0, 128);
    uint32_t loc = 0;
    int flags = 0, flagCount = 0;
    // History of 4 KiB indexed by absolute position mod 4096.
    std::vector<uint8_t> hist = preset;
    while (!w.Done()) {
        if (flagCount == 0) {
            // One flag byte serves eight items, lowest bit first; a set bit means a literal.
            flags = in.GetByte();
            flagCount = 8;
        }
        --flagCount;
        uint32_t c = in.GetByte();
        if (flags & 1) {
            w.Put(static_cast<uint8_t>(c));
            hist[loc & 0xFFF] = static_cast<uint8_t>(c);
            ++loc;
        } else {
            uint32_t hi = in.GetByte();
            // The upper half of the second byte completes the position and the lower half is the
            // length less 3: bytes 0x34 and 0x25 give position 0x234 and length 8, read from slot
            // 0x246.
            uint32_t matchpos = c | ((hi & 0xF0) << 4);
            uint32_t len = (hi & 0x0F) + 3;
            uint32_t src = (matchpos + 18) & 0xFFF;
            // Put does not clip as Copy does, so the end of the member is checked for each byte.
            while (len-- && !w.Done()) {
                uint8_t b = hist[src];
                w.Put(b);
                hist[loc & 0xFFF] = b;
                ++loc;
                src = (src + 1) & 0xFFF;
            }
        }
        flags >>= 1;
        if (in.Overrun() > kMaxOverrun) return false;
        if (w.Stopped()) return true;
    }
    return true;
}

bool CopyStored(BitReader &in, Window &w) {
    while (!w.Done()) {
        w.Put(in.GetByte());
        // Stored data has no padding bits, so reading past the packed bytes at all means that some
        // are missing.
        if (in.Overrun() > 0) return false;
        if (w.Stopped()) return true;
    }
    return true;
}

}  // namespace

// Output ends at originalSize, while packedSize bounds the reader. The checksum is only
// calculated; comparing it with the header is left to the caller.
DecodeResult Decode(Method method, ByteSource &src, uint64_t packedSize, uint64_t originalSize, ByteSink &out) {
    DecodeResult r;
    if (method == Method::Lhd) {
        return r;
    }
    if (method == Method::Unknown) {
        r.status = DecodeStatus::Unsupported;
        return r;
    }
    auto in = std::make_unique<BitReader>(src, packedSize);
    Window w(out, originalSize, DictionaryBits(method));
    bool ok = false;
    switch (method) {
    case Method::Lh0:
    case Method::Lz4: ok = CopyStored(*in, w); break;
    case Method::Lh1: ok = DecodeLh1(*in, w); break;
    case Method::Lh2: ok = DecodeLh2(*in, w); break;
    case Method::Lh3: {
        Lh3Decoder d(*in);
        ok = d.Run(w);
        break;
    }
    case Method::Lh4:
    case Method::Lh5:
    case Method::Lh6:
    case Method::Lh7: {
        StaticDecoder d(*in, DictionaryBits(method));
        ok = d.Run(w);
        break;
    }
    case Method::Lzs: ok = DecodeLzs(*in, w); break;
    case Method::Lz5: ok = DecodeLz5(*in, w); break;
    default: break;
    }
    // Written() and Crc() count flushed bytes only, so this has to come before them. It also runs
    // after an error, so the sink gets what was decoded up to the damage.
    w.Flush();
    r.written = w.Written();
    r.crc = w.Crc();
    // Tested first, since the last Flush may be the write that was refused even when the decoder
    // itself succeeded.
    if (w.Stopped())
        r.status = DecodeStatus::Stopped;
    else if (!ok)
        r.status = in->m_truncated ? DecodeStatus::Truncated : DecodeStatus::BadData;
    return r;
}

}  // namespace unlha
