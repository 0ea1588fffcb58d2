// ARJ decoders: methods 1-3 (LZ77 with static Huffman blocks) and method 4 (LZ77 with unary-prefixed
// lengths and positions).  Both write through a 128 KiB window; damaged streams fail, they never
// read or write outside the tables.
#include <cstring>
#include <memory>

#include "ArjArchive.h"

namespace unarj32 {

namespace {

// Twice the longest distance, so that a copy may write a few bytes past its end.
constexpr unsigned kWindow = 1u << 17;
constexpr int kNC = 510, kNT = 19, kNP = 17, kCBit = 9, kTBit = 5, kPBit = 5;

class BitInput {
public:
    explicit BitInput(const ArjRead &read) : m_read(read), m_buf(new unsigned char[kBuffer + 8]) {}
    uint32_t Peek16() {
        if (m_bits < 16) Refill(16);
        return uint32_t(m_acc >> (m_bits - 16)) & 0xFFFF;
    }
    // Drops n bits of the 16 last peeked (callers peek first).
    void Skip(int n) { m_bits -= n; }
    uint32_t Get(int n) {
        if (n == 0) return 0;
        uint32_t v = Peek16() >> (16 - n);
        m_bits -= n;
        return v;
    }
    // At least need (at most 48) bits in the accumulator, for the unchecked reads below.
    void Ensure(int need) {
        if (m_bits < need) Refill(need);
    }
    uint32_t PeekFast16() const { return uint32_t(m_acc >> (m_bits - 16)) & 0xFFFF; }
    uint32_t GetFast(int n) {
        m_bits -= n;
        return uint32_t(m_acc >> m_bits) & ((1u << n) - 1);
    }
    // Far more zero bytes than any final code needs (with the 48 bits read ahead): the stream ended early.
    bool Overrun() const { return m_overrun > 10; }

private:
    static constexpr std::size_t kBuffer = 1 << 16;

    // Tops the accumulator up to at least 56 bits with one big-endian load inside the buffer, to
    // need bits byte by byte at its end, with zero bytes past the end of the stream.
    void Refill(int need) {
        if (m_pos + 8 <= m_len) {
            uint64_t v;
            std::memcpy(&v, m_buf.get() + m_pos, 8);
            v = __builtin_bswap64(v);
            int take = (63 - m_bits) >> 3;  // whole bytes that fit beside the bits kept
            m_acc = (m_acc << (8 * take)) | (v >> (64 - 8 * take));
            m_bits += 8 * take;
            m_pos += std::size_t(take);
            return;
        }
        while (m_bits < need) {
            if (m_pos == m_len) {
                m_len = m_eof ? 0 : m_read(m_buf.get(), kBuffer);
                m_pos = 0;
                if (m_len == 0) {
                    m_eof = true;
                    ++m_overrun;
                    m_acc = (m_acc << 8);
                    m_bits += 8;
                    continue;
                }
                if (m_len >= 8) return Refill(need);
            }
            m_acc = (m_acc << 8) | m_buf[m_pos++];
            m_bits += 8;
        }
    }

    const ArjRead &m_read;
    std::unique_ptr<unsigned char[]> m_buf;
    std::size_t m_pos = 0, m_len = 0;
    uint64_t m_acc = 0;
    int m_bits = 0;
    bool m_eof = false;
    int m_overrun = 0;
};

class Window {
public:
    Window(uint64_t size, const ArjArchive::Sink &emit)
        : m_left(size), m_emit(emit), m_data(new unsigned char[kWindow]) {}
    bool Literal(unsigned char c) {
        m_data[m_pos++] = c;
        --m_left;
        return m_pos == kWindow ? Flush() : true;
    }
    bool Copy(uint32_t distance, uint32_t length) {
        uint32_t from = (m_pos - distance - 1) & (kWindow - 1);
        if (length > m_left) length = uint32_t(m_left);
        // No wrap on either side, with room for the last 8-byte step to write past the end (into
        // bytes older than any distance reaches, or not yet written).
        if (m_pos + length + 8 <= kWindow && from + length + 8 <= kWindow) {
            unsigned char *d = m_data.get() + m_pos;
            const unsigned char *f = m_data.get() + from;
            if (!m_wrapped && from >= m_pos) {
                // Before the start of the output: the window counts as zeros there.
                std::memset(d, 0, length);
            } else if (from > m_pos || m_pos - from >= 8) {
                // 8 bytes a step; where source and copy overlap, the bytes repeat as they must.
                for (uint32_t k = 0; k < length; k += 8) {
                    uint64_t v;
                    std::memcpy(&v, f + k, 8);
                    std::memcpy(d + k, &v, 8);
                }
            } else {
                for (uint32_t k = 0; k < length; ++k) d[k] = f[k];
            }
            m_pos += length;
            m_left -= length;
            return true;
        }
        while (length--) {
            unsigned char c = !m_wrapped && from >= m_pos ? 0 : m_data[from];
            from = (from + 1) & (kWindow - 1);
            if (!Literal(c)) return false;
        }
        return true;
    }
    bool Flush() {
        if (m_pos > m_flushed && !m_emit(m_data.get() + m_flushed, m_pos - m_flushed)) return false;
        m_flushed = m_pos;
        if (m_pos == kWindow) {
            m_pos = m_flushed = 0;
            m_wrapped = true;
        }
        return true;
    }
    uint64_t Left() const { return m_left; }

private:
    uint64_t m_left;
    const ArjArchive::Sink &m_emit;
    std::unique_ptr<unsigned char[]> m_data;
    uint32_t m_pos = 0, m_flushed = 0;
    bool m_wrapped = false;  // until the first wrap, bytes at and after m_pos were never written
};

// Canonical Huffman table with a direct lookup of tableBits bits and a tree below it.
struct HuffTable {
    int nchar = 0, tableBits = 0;
    std::vector<uint16_t> table, left, right;
    const uint8_t *lengths = nullptr;
    // The lookup as decoded: symbol | code length << 16, or tree node | kTreeNode.
    std::vector<uint32_t> fast;
    static constexpr uint32_t kTreeNode = 1u << 31;

    // One symbol for every code (a table of a single symbol of no bits).
    void Single(int n, int bits, uint16_t symbol, const uint8_t *len) {
        nchar = n;
        tableBits = bits;
        lengths = len;
        fast.assign(std::size_t(1) << bits, symbol);
        left.assign(2 * std::size_t(n), 0);
        right.assign(2 * std::size_t(n), 0);
    }
    bool Build(int n, const uint8_t *len, int bits) {
        nchar = n;
        tableBits = bits;
        lengths = len;
        // Short codes go straight into the lookup; long ones grow trees from roots in table.
        table.assign(std::size_t(1) << bits, 0);
        fast.resize(table.size());
        std::size_t firstRoot = table.size();
        left.assign(2 * std::size_t(n), 0);
        right.assign(2 * std::size_t(n), 0);
        uint32_t count[17] = {}, start[18] = {}, weight[17] = {};
        for (int i = 0; i < n; ++i) {
            if (len[i] > 16) return false;
            count[len[i]]++;
        }
        for (int i = 1; i <= 16; ++i) start[i + 1] = start[i] + (count[i] << (16 - i));
        if (start[17] != (1u << 16)) return false;
        int jut = 16 - bits;
        for (int i = 1; i <= bits; ++i) {
            start[i] >>= jut;
            weight[i] = 1u << (bits - i);
        }
        for (int i = bits + 1; i <= 16; ++i) weight[i] = 1u << (16 - i);
        uint32_t avail = uint32_t(n);
        uint32_t mask = 1u << (15 - bits);
        for (int ch = 0; ch < n; ++ch) {
            int l = len[ch];
            if (l == 0) continue;
            uint32_t next = start[l] + weight[l];
            if (l <= bits) {
                if (next > table.size()) return false;
                for (uint32_t i = start[l]; i < next; ++i) fast[i] = uint32_t(ch) | uint32_t(l) << 16;
            } else {
                uint32_t k = start[l];
                if ((k >> jut) >= table.size()) return false;
                firstRoot = std::min<std::size_t>(firstRoot, k >> jut);
                uint16_t *p = &table[k >> jut];
                for (int i = l - bits; i > 0; --i) {
                    if (*p == 0) {
                        if (avail >= left.size()) return false;
                        left[avail] = right[avail] = 0;
                        *p = uint16_t(avail++);
                    }
                    p = (k & mask) ? &right[*p] : &left[*p];
                    k <<= 1;
                }
                *p = uint16_t(ch);
            }
            start[l] = next;
        }
        for (std::size_t i = firstRoot; i < table.size(); ++i)
            if (table[i]) fast[i] = table[i] | kTreeNode;
        return true;
    }
    // Decodes one symbol; the peeked 16 bits give the table index and the tree path.
    int Decode(BitInput &in) const {
        in.Ensure(16);
        return DecodeFast(in);
    }
    // The same with 16 bits known to be there.
    int DecodeFast(BitInput &in) const {
        uint32_t bits16 = in.PeekFast16();
        uint32_t entry = fast[bits16 >> (16 - tableBits)];
        if (!(entry & kTreeNode)) {
            in.Skip(int(entry >> 16));
            return int(entry & 0xFFFF);
        }
        uint32_t j = entry & 0xFFFF;
        {
            uint32_t mask = 1u << (15 - tableBits);
            do {
                if (j >= left.size() || mask == 0) return -1;
                j = (bits16 & mask) ? right[j] : left[j];
                mask >>= 1;
            } while (int(j) >= nchar);
        }
        in.Skip(lengths[j]);
        return int(j);
    }
};

class HuffmanDecoder {
public:
    explicit HuffmanDecoder(BitInput &in) : m_in(in) {}

    bool ReadPtLen(int nn, int nbit, int special) {
        int n = int(m_in.Get(nbit));
        if (n == 0) {
            int c = int(m_in.Get(nbit));
            if (c >= nn) return false;
            std::memset(m_ptLen, 0, sizeof m_ptLen);
            m_pt.Single(nn, 8, uint16_t(c), m_ptLen);
            return true;
        }
        if (n > nn) return false;
        int i = 0;
        while (i < n) {
            uint32_t b = m_in.Peek16();
            int c = int(b >> 13);
            if (c == 7) {
                uint32_t mask = 1u << 12;
                while (mask & b) {
                    mask >>= 1;
                    ++c;
                }
                if (c > 16) return false;
            }
            m_in.Skip(c < 7 ? 3 : c - 3);
            m_ptLen[i++] = uint8_t(c);
            if (i == special) {
                int z = int(m_in.Get(2));
                while (z-- > 0 && i < nn) m_ptLen[i++] = 0;
            }
        }
        while (i < nn) m_ptLen[i++] = 0;
        return m_pt.Build(nn, m_ptLen, 8);
    }

    bool ReadCLen() {
        int n = int(m_in.Get(kCBit));
        if (n == 0) {
            int c = int(m_in.Get(kCBit));
            if (c >= kNC) return false;
            std::memset(m_cLen, 0, sizeof m_cLen);
            m_c.Single(kNC, 12, uint16_t(c), m_cLen);
            return true;
        }
        if (n > kNC) return false;
        int i = 0;
        while (i < n) {
            int c = m_pt.Decode(m_in);
            if (c < 0 || c >= kNT) return false;
            if (c <= 2) {
                int run = c == 0 ? 1 : c == 1 ? int(m_in.Get(4)) + 3 : int(m_in.Get(kCBit)) + 20;
                while (run-- > 0 && i < kNC) m_cLen[i++] = 0;
            } else {
                m_cLen[i++] = uint8_t(c - 2);
            }
        }
        while (i < kNC) m_cLen[i++] = 0;
        return m_c.Build(kNC, m_cLen, 12);
    }

    bool Run(uint64_t size, const ArjArchive::Sink &emit) {
        Window w(size, emit);
        uint16_t blockSize = 0;
        while (w.Left() > 0) {
            if (blockSize == 0) {
                blockSize = uint16_t(m_in.Get(16));
                if (!ReadPtLen(kNT, kTBit, 3) || !ReadCLen() || !ReadPtLen(kNP, kPBit, -1)) return false;
            }
            --blockSize;
            m_in.Ensure(48);  // a code, a position code and its extra bits: at most 16 + 16 + 15
            int c = m_c.DecodeFast(m_in);
            if (c < 0) return false;
            if (c <= 255) {
                if (!w.Literal(uint8_t(c))) return false;
            } else {
                uint32_t length = uint32_t(c) - 253;
                int j = m_pt.DecodeFast(m_in);  // the position table, read last
                if (j < 0 || j >= kNP) return false;
                uint32_t distance = j == 0 ? 0 : (1u << (j - 1)) + m_in.GetFast(j - 1);
                if (!w.Copy(distance, length)) return false;
            }
            if (m_in.Overrun()) return false;
        }
        return w.Flush();
    }

private:
    BitInput &m_in;
    uint8_t m_ptLen[32] = {};
    uint8_t m_cLen[kNC] = {};
    HuffTable m_pt, m_c;
};

}  // namespace

bool DecodeArjHuffman(const ArjRead &read, uint64_t size, const ArjArchive::Sink &emit) {
    BitInput in(read);
    auto decoder = std::make_unique<HuffmanDecoder>(in);
    return decoder->Run(size, emit);
}

bool DecodeArjFastest(const ArjRead &read, uint64_t size, const ArjArchive::Sink &emit) {
    BitInput in(read);
    Window w(size, emit);
    while (w.Left() > 0) {
        // Length: a unary prefix of up to 7 one bits (counted in one peek), then as many bits as ones.
        in.Ensure(40);  // at most 7 + 7 length bits, then 4 + 13 position bits or 8 literal bits
        uint32_t ones = uint32_t(__builtin_clz(~(in.PeekFast16() << 16) | 1u));
        int width = int(ones < 7 ? ones : 7);
        in.Skip(width < 7 ? width + 1 : 7);
        uint32_t c = (1u << width) - 1 + in.GetFast(width);
        if (c == 0) {
            if (!w.Literal(uint8_t(in.GetFast(8)))) return false;
        } else {
            uint32_t length = c - 1 + 3;
            // Position: up to 4 one bits, then 9 bits more than ones were read.
            ones = uint32_t(__builtin_clz(~(in.PeekFast16() << 16) | 1u));
            int more = int(ones < 4 ? ones : 4);
            in.Skip(more < 4 ? more + 1 : 4);
            uint32_t distance = (((1u << more) - 1) << 9) + in.GetFast(9 + more);
            if (!w.Copy(distance, length)) return false;
        }
        if (in.Overrun()) return false;
    }
    return w.Flush();
}

}  // namespace unarj32
