#include "Deflate64.h"

#include <cstring>

namespace unzip32 {

namespace {
constexpr std::size_t kWindow = 1 << 16;
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
}  // namespace

bool Deflate64Decoder::Bits(int n, uint32_t &v) {
    while (m_bitCount < n) {
        if (m_inPos == m_inLen) {
            m_inLen = (*m_read)(m_in.data(), m_in.size());
            m_inPos = 0;
            if (m_inLen == 0) return false;
        }
        m_bitBuf |= uint64_t(m_in[m_inPos++]) << m_bitCount;
        m_bitCount += 8;
    }
    v = uint32_t(m_bitBuf & ((uint64_t(1) << n) - 1));
    m_bitBuf >>= n;
    m_bitCount -= n;
    return true;
}

bool Deflate64Decoder::Build(Huffman &h, const uint8_t *lengths, int n) {
    std::memset(h.count, 0, sizeof h.count);
    for (int i = 0; i < n; ++i) h.count[lengths[i]]++;
    if (h.count[0] == n) return true;  // no codes: only an error when a symbol is decoded
    int left = 1;
    for (int len = 1; len < 16; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return false;  // over-subscribed
    }
    uint16_t offs[16];
    offs[1] = 0;
    for (int len = 1; len < 15; ++len) offs[len + 1] = uint16_t(offs[len] + h.count[len]);
    for (int i = 0; i < n; ++i)
        if (lengths[i]) h.symbol[offs[lengths[i]]++] = uint16_t(i);
    return true;
}

bool Deflate64Decoder::Decode(const Huffman &h, int &sym) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
        uint32_t b;
        if (!Bits(1, b)) return false;
        code |= int(b);
        int count = h.count[len];
        if (code - count < first) {
            sym = h.symbol[index + (code - first)];
            return true;
        }
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return false;
}

bool Deflate64Decoder::FlushWindow() {
    if (m_pos > m_flushed && !(*m_emit)(m_window.data() + m_flushed, m_pos - m_flushed)) return false;
    m_flushed = m_pos;
    return true;
}

bool Deflate64Decoder::Put(unsigned char c) {
    m_window[m_pos++] = c;
    if (m_pos == kWindow) {
        if (!FlushWindow()) return false;
        m_pos = m_flushed = 0;
        m_full = true;
    }
    return true;
}

bool Deflate64Decoder::Stored() {
    m_bitBuf = 0;  // drop to a byte boundary: whole bytes stay in m_in
    int keep = m_bitCount / 8;
    m_inPos -= std::size_t(keep);
    m_bitCount = 0;
    uint32_t len, nlen;
    if (!Bits(16, len) || !Bits(16, nlen) || (len ^ 0xFFFF) != nlen) return false;
    while (len--) {
        uint32_t b;
        if (!Bits(8, b) || !Put(uint8_t(b))) return false;
    }
    return true;
}

bool Deflate64Decoder::Codes(const Huffman &lit, const Huffman &dist) {
    for (;;) {
        int sym;
        if (!Decode(lit, sym)) return false;
        if (sym < 256) {
            if (!Put(uint8_t(sym))) return false;
            continue;
        }
        if (sym == 256) return true;
        sym -= 257;
        if (sym >= 29) return false;
        uint32_t extra = 0;
        if (!Bits(kLengthExtra[sym], extra)) return false;
        uint32_t length = kLengthBase[sym] + extra;
        int dsym;
        if (!Decode(dist, dsym) || dsym >= 32) return false;
        if (!Bits(kDistExtra[dsym], extra)) return false;
        uint32_t distance = kDistBase[dsym] + extra;
        if (!m_full && distance > m_pos) return false;  // before the start of the output
        std::size_t from = (m_pos + kWindow - distance) & (kWindow - 1);
        while (length--) {
            unsigned char c = m_window[from];
            from = (from + 1) & (kWindow - 1);
            if (!Put(c)) return false;
        }
    }
}

bool Deflate64Decoder::Dynamic() {
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint32_t nlen, ndist, ncode;
    if (!Bits(5, nlen) || !Bits(5, ndist) || !Bits(4, ncode)) return false;
    nlen += 257;
    ndist += 1;
    ncode += 4;
    if (nlen > 286 || ndist > 32) return false;
    uint8_t lengths[320] = {};
    for (uint32_t i = 0; i < ncode; ++i) {
        uint32_t v;
        if (!Bits(3, v)) return false;
        lengths[order[i]] = uint8_t(v);
    }
    Huffman lencode, distcode;
    if (!Build(lencode, lengths, 19)) return false;
    std::memset(lengths, 0, sizeof lengths);
    uint32_t index = 0;
    while (index < nlen + ndist) {
        int sym;
        if (!Decode(lencode, sym)) return false;
        if (sym < 16) {
            lengths[index++] = uint8_t(sym);
            continue;
        }
        uint8_t len = 0;
        uint32_t rep;
        if (sym == 16) {
            if (index == 0) return false;
            len = lengths[index - 1];
            if (!Bits(2, rep)) return false;
            rep += 3;
        } else if (sym == 17) {
            if (!Bits(3, rep)) return false;
            rep += 3;
        } else {
            if (!Bits(7, rep)) return false;
            rep += 11;
        }
        if (index + rep > nlen + ndist) return false;
        while (rep--) lengths[index++] = len;
    }
    if (lengths[256] == 0) return false;
    if (!Build(lencode, lengths, int(nlen)) || !Build(distcode, lengths + nlen, int(ndist))) return false;
    return Codes(lencode, distcode);
}

bool Deflate64Decoder::Run(const Read &read, const Emit &emit) {
    m_read = &read;
    m_emit = &emit;
    m_in.assign(1 << 16, 0);
    m_inPos = m_inLen = 0;
    m_bitBuf = 0;
    m_bitCount = 0;
    m_window.assign(kWindow, 0);
    m_pos = m_flushed = 0;
    m_full = false;
    static Huffman fixedLit, fixedDist;
    static bool fixedBuilt = [] {
        uint8_t l[320];
        int i = 0;
        for (; i < 144; ++i) l[i] = 8;
        for (; i < 256; ++i) l[i] = 9;
        for (; i < 280; ++i) l[i] = 7;
        for (; i < 288; ++i) l[i] = 8;
        Build(fixedLit, l, 288);
        for (i = 0; i < 32; ++i) l[i] = 5;
        Build(fixedDist, l, 32);
        return true;
    }();
    (void)fixedBuilt;
    for (;;) {
        uint32_t last, type;
        if (!Bits(1, last) || !Bits(2, type)) return false;
        bool ok = type == 0 ? Stored() : type == 1 ? Codes(fixedLit, fixedDist) : type == 2 ? Dynamic() : false;
        if (!ok) return false;
        if (last) return FlushWindow();
    }
}

}  // namespace unzip32
