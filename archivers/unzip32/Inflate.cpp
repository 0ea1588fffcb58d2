#include "Inflate.h"

#include <algorithm>
#include <cstring>

namespace unzip32 {

namespace {

constexpr std::size_t kOut = 1 << 18, kIn = 1 << 16;
constexpr int kLitBits = 10, kDistBits = 8, kCodeBits = 7, kMaxBits = 15;

// A lookup entry: value << 16 | extra bits << 8 | kind << 5 | code length.  A primary entry of kind
// kSub points at a second-level table of 2^(15 - primary bits) entries at its value.
enum Kind : uint32_t { kLiteral = 0, kLength = 1, kEnd = 2, kSub = 3, kBad = 4 };
constexpr uint32_t Make(uint32_t value, uint32_t extra, uint32_t kind, uint32_t length = 0) {
    return value << 16 | extra << 8 | kind << 5 | length;
}
constexpr uint32_t KindOf(uint32_t e) { return (e >> 5) & 7; }
constexpr uint32_t LengthOf(uint32_t e) { return e & 31; }
constexpr uint32_t ExtraOf(uint32_t e) { return (e >> 8) & 31; }
constexpr uint32_t ValueOf(uint32_t e) { return e >> 16; }

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

uint32_t LitEntry(int sym) {
    if (sym < 256) return Make(uint32_t(sym), 0, kLiteral);
    if (sym == 256) return Make(0, 0, kEnd);
    if (sym < 286) return Make(kLengthBase[sym - 257], kLengthExtra[sym - 257], kLength);
    return Make(0, 0, kBad);
}
uint32_t DistEntry(int sym) { return sym < 30 ? Make(kDistBase[sym], kDistExtra[sym], kLength) : Make(0, 0, kBad); }
// Deflate64: length code 285 is 3 + 16 extra bits, distance codes 30 and 31 reach 64 KiB back.
uint32_t LitEntry64(int sym) { return sym == 285 ? Make(3, 16, kLength) : LitEntry(sym); }
uint32_t DistEntry64(int sym) {
    if (sym == 30) return Make(32769, 14, kLength);
    if (sym == 31) return Make(49153, 14, kLength);
    return DistEntry(sym);
}

struct Fixed {
    std::vector<uint32_t> lit, dist;
};
Fixed FixedTables(bool deflate64);
uint32_t CodeEntry(int sym) { return Make(uint32_t(sym), 0, kLiteral); }

// Bytes with their bits in reverse order.
const struct Reversed {
    uint8_t bytes[256];
    constexpr Reversed() : bytes() {
        for (int i = 0; i < 256; ++i)
            for (int b = 0; b < 8; ++b) bytes[i] |= uint8_t(((i >> b) & 1) << (7 - b));
    }
    uint8_t operator[](std::size_t i) const { return bytes[i]; }
} kReversed;

// Canonical codes of lengths[0..n) into a table read with the bits as they come (first bit lowest).
// An over-subscribed set fails; an incomplete one only when it is more than a single one-bit code
// (never for the code-length code: mayBeIncomplete false).
bool Build(std::vector<uint32_t> &table, const uint8_t *lengths, int n, int bits, uint32_t (*entry)(int),
           bool mayBeIncomplete) {
    int count[kMaxBits + 1] = {};
    for (int i = 0; i < n; ++i) count[lengths[i]]++;
    count[0] = 0;
    int left = 1, max = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        left = left * 2 - count[len];
        if (left < 0) return false;
        if (count[len]) max = len;
    }
    if (left > 0 && !(mayBeIncomplete && max <= 1)) return false;
    table.assign(std::size_t(1) << bits, Make(0, 0, kBad));
    uint32_t next[kMaxBits + 2] = {};
    for (int len = 1, code = 0; len <= kMaxBits; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = uint32_t(code);
    }
    const uint32_t subSize = 1u << (kMaxBits - bits);
    for (int sym = 0; sym < n; ++sym) {
        const int len = lengths[sym];
        if (!len) continue;
        const uint32_t code = next[len]++;
        const uint32_t reversed = (uint32_t(kReversed[code & 0xFF]) << 8 | kReversed[(code >> 8) & 0xFF]) >> (16 - len);
        const uint32_t e = entry(sym) | uint32_t(len);
        if (len <= bits) {
            for (uint32_t k = reversed; k < (1u << bits); k += 1u << len) table[k] = e;
            continue;
        }
        const uint32_t prefix = reversed & ((1u << bits) - 1);
        if (KindOf(table[prefix]) != kSub) {
            table[prefix] = Make(uint32_t(table.size()), 0, kSub, uint32_t(bits));
            table.resize(table.size() + subSize, Make(0, 0, kBad));
        }
        const uint32_t base = ValueOf(table[prefix]);
        for (uint32_t k = reversed >> bits; k < subSize; k += 1u << (len - bits)) table[base + k] = e;
    }
    return true;
}

Fixed FixedTables(bool deflate64) {
    uint8_t l[288];
    int i = 0;
    for (; i < 144; ++i) l[i] = 8;
    for (; i < 256; ++i) l[i] = 9;
    for (; i < 280; ++i) l[i] = 7;
    for (; i < 288; ++i) l[i] = 8;
    Fixed f;
    Build(f.lit, l, 288, kLitBits, deflate64 ? LitEntry64 : LitEntry, false);
    std::memset(l, 5, 32);  // 30 and 31 among them, which only Deflate64 may use
    Build(f.dist, l, 32, kDistBits, deflate64 ? DistEntry64 : DistEntry, false);
    return f;
}

inline uint32_t Lookup(const uint32_t *table, int bits, uint64_t b) {
    uint32_t e = table[b & ((1u << bits) - 1)];
    if (KindOf(e) == kSub) e = table[ValueOf(e) + ((b >> bits) & ((1u << (kMaxBits - bits)) - 1))];
    return e;
}

}  // namespace

// At least 56 bits in m_bits: one 8-byte load inside the input, byte by byte at its end, zero bytes
// after the end of the input (counted in m_padding).
inline void InflateDecoder::Refill() {
    if (m_inEnd - m_inPos >= 8) {
        uint64_t w;
        std::memcpy(&w, m_in.get() + m_inPos, 8);
        const int take = (63 - m_count) >> 3;
        m_bits |= (w & ((uint64_t(1) << (8 * take)) - 1)) << m_count;
        m_inPos += std::size_t(take);
        m_count += 8 * take;
        return;
    }
    RefillSlow();
}

void InflateDecoder::RefillSlow() {
    while (m_count <= 55) {
        if (m_inPos == m_inEnd) {
            m_inPos = 0;
            m_inEnd = m_eof ? 0 : (*m_read)(m_in.get(), kIn);
            if (m_inEnd == 0) {
                m_eof = true;
                m_padding += 8;
                m_count += 8;
                continue;
            }
            if (m_inEnd >= 8) return Refill();
        }
        m_bits |= uint64_t(m_in[m_inPos++]) << m_count;
        m_count += 8;
    }
}

// n (at most 56) bits there and not past the end of the input.
bool InflateDecoder::Need(int n) {
    if (m_count < n) Refill();
    return m_count - m_padding >= n;
}

uint32_t InflateDecoder::Take(int n) {
    const uint32_t v = uint32_t(m_bits & ((uint64_t(1) << n) - 1));
    m_bits >>= n;
    m_count -= n;
    return v;
}

bool InflateDecoder::Flush() {
    if (m_pos > m_flushed && !(*m_emit)(m_out.get() + m_flushed, m_pos - m_flushed)) return false;
    m_flushed = m_pos;
    if (m_pos == kOut) {
        m_pos = m_flushed = 0;
        m_wrapped = true;
    }
    return true;
}

bool InflateDecoder::Stored() {
    Take(m_count & 7);  // to a byte boundary
    if (!Need(32)) return false;
    const uint32_t len = Take(16), nlen = Take(16);
    if ((len ^ 0xFFFF) != nlen) return false;
    uint32_t left = len;
    // Whole bytes still in the bit buffer first, then straight from the input.
    while (left && m_count - m_padding >= 8) {
        m_out[m_pos++] = uint8_t(Take(8));
        --left;
        if (m_pos == kOut && !Flush()) return false;
    }
    if (left) {
        if (m_count != 0) return false;  // only padding left: the input ended
        m_bits = 0;
    }
    while (left) {
        if (m_inPos == m_inEnd) {
            m_inPos = 0;
            m_inEnd = m_eof ? 0 : (*m_read)(m_in.get(), kIn);
            if (m_inEnd == 0) return false;
        }
        std::size_t n = std::min<std::size_t>({left, m_inEnd - m_inPos, kOut - m_pos});
        std::memcpy(m_out.get() + m_pos, m_in.get() + m_inPos, n);
        m_pos += n;
        m_inPos += n;
        left -= uint32_t(n);
        if (m_pos == kOut && !Flush()) return false;
    }
    return true;
}

// A match at least 8 bytes back, copied forward 8 bytes a step: the last step may write up to 7
// bytes past its end, which the caller has room for.
static inline void CopyForward8(unsigned char *d, uint32_t distance, uint32_t length) {
    const unsigned char *from = d - distance;
    for (uint32_t k = 0; k < length; k += 8) {
        uint64_t v;
        std::memcpy(&v, from + k, 8);
        std::memcpy(d + k, &v, 8);
    }
}

bool InflateDecoder::Copy(uint32_t distance, uint32_t length) {
    if (!m_wrapped && distance > m_pos) return false;  // before the start of the output
    unsigned char *out = m_out.get();
    if (distance <= m_pos && m_pos + length + 8 <= kOut) {
        // No wrap: forward steps of 8 bytes (the last may write past the end, into bytes older than
        // any distance reaches or not written yet); an overlap repeats bytes as it must.
        unsigned char *d = out + m_pos;
        const unsigned char *s = d - distance;
        if (distance >= 8) {
            CopyForward8(d, distance, length);
        } else if (distance == 1) {
            std::memset(d, *s, length);
        } else {
            for (uint32_t k = 0; k < length; ++k) d[k] = s[k];
        }
        m_pos += length;
        return true;
    }
    std::size_t from = (m_pos + kOut - distance) & (kOut - 1);
    while (length--) {
        out[m_pos++] = out[from];
        from = (from + 1) & (kOut - 1);
        if (m_pos == kOut && !Flush()) return false;
    }
    return true;
}

// Symbols without checks of the window's room or the input's end, while there is room in the window
// for any match and 8 bytes more and 8 bytes of input are at hand (so no zero bytes past its end go
// into the bit buffer).  The decoder's state is kept in locals meanwhile: the stores into the window
// could otherwise be taken to change it.  1: the block ended, 0: damaged data, -1: go on one symbol
// at a time.
int InflateDecoder::Fast(const uint32_t *lit, const uint32_t *dist) {
    unsigned char *const out = m_out.get();
    const unsigned char *const in = m_in.get();
    const std::size_t inEnd = m_inEnd;
    const int padding = m_padding;
    uint64_t bits = m_bits;
    int count = m_count;
    std::size_t pos = m_pos, inPos = m_inPos;
    auto refill = [&] {
        uint64_t w;
        std::memcpy(&w, in + inPos, 8);
        const int take = (63 - count) >> 3;
        bits |= (w & ((uint64_t(1) << (8 * take)) - 1)) << count;
        inPos += std::size_t(take);
        count += 8 * take;
    };
    auto take = [&](int n) {
        const uint32_t v = uint32_t(bits & ((uint64_t(1) << n) - 1));
        bits >>= n;
        count -= n;
        return v;
    };
    int result = -1;
    while (pos + 258 + 8 <= kOut && inEnd - inPos >= 8) {
        refill();
        uint32_t e = Lookup(lit, kLitBits, bits);
        take(int(LengthOf(e)));
        if (KindOf(e) == kLiteral) {
            out[pos++] = uint8_t(ValueOf(e));
            // A refill leaves at least 56 bits: a second literal needs no other.
            e = Lookup(lit, kLitBits, bits);
            if (KindOf(e) != kLiteral) continue;
            take(int(LengthOf(e)));
            out[pos++] = uint8_t(ValueOf(e));
            continue;
        }
        if (KindOf(e) != kLength) {
            result = KindOf(e) == kEnd;
            break;
        }
        const uint32_t length = ValueOf(e) + take(int(ExtraOf(e)));
        if (count < kMaxBits + 14) refill();  // only after the 16 extra bits of Deflate64
        e = Lookup(dist, kDistBits, bits);
        take(int(LengthOf(e)));
        if (KindOf(e) != kLength) {
            result = 0;
            break;
        }
        const uint32_t distance = ValueOf(e) + take(int(ExtraOf(e)));
        if (count < padding) {  // that refill met the end of the input
            result = 0;
            break;
        }
        if (distance <= pos && distance >= 8 && pos + length + 8 <= kOut) {
            CopyForward8(out + pos, distance, length);
            pos += length;
        } else {
            m_pos = pos;
            if (!Copy(distance, length)) {
                result = 0;
                break;
            }
            pos = m_pos;
        }
    }
    m_bits = bits;
    m_count = count;
    m_pos = pos;
    m_inPos = inPos;
    return result;
}

bool InflateDecoder::Codes(const uint32_t *lit, const uint32_t *dist) {
    unsigned char *out = m_out.get();
    for (;;) {
        if (m_pos + 258 + 8 <= kOut && m_inEnd - m_inPos >= 8) {
            const int fast = Fast(lit, dist);
            if (fast >= 0) return fast == 1;
        }
        // One refill covers a length code with its extra bits and a distance code with its own:
        // 15 + 5 + 15 + 13 bits.
        Refill();
        uint32_t e = Lookup(lit, kLitBits, m_bits);
        Take(int(LengthOf(e)));
        if (KindOf(e) == kLiteral) {
            out[m_pos++] = uint8_t(ValueOf(e));
            if (m_pos == kOut && !Flush()) return false;
            if (m_count < m_padding) return false;
            continue;
        }
        if (KindOf(e) != kLength) return KindOf(e) == kEnd && m_count >= m_padding;
        const uint32_t length = ValueOf(e) + Take(int(ExtraOf(e)));
        if (m_count < kMaxBits + 14) Refill();
        e = Lookup(dist, kDistBits, m_bits);
        Take(int(LengthOf(e)));
        if (KindOf(e) != kLength) return false;
        const uint32_t distance = ValueOf(e) + Take(int(ExtraOf(e)));
        if (m_count < m_padding) return false;
        if (distance <= m_pos && distance >= 8 && m_pos + length + 8 <= kOut) {
            CopyForward8(out + m_pos, distance, length);  // the common case of Copy, here in the loop
            m_pos += length;
        } else if (!Copy(distance, length)) {
            return false;
        }
    }
}

bool InflateDecoder::Dynamic() {
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    if (!Need(14)) return false;
    const uint32_t nlen = Take(5) + 257, ndist = Take(5) + 1, ncode = Take(4) + 4;
    if (nlen > 286 || ndist > (m_deflate64 ? 32u : 30u)) return false;
    uint8_t lengths[320] = {};
    for (uint32_t i = 0; i < ncode; ++i) {
        if (!Need(3)) return false;
        lengths[order[i]] = uint8_t(Take(3));
    }
    std::vector<uint32_t> &codes = m_codes;
    if (!Build(codes, lengths, 19, kCodeBits, CodeEntry, false)) return false;
    std::memset(lengths, 0, sizeof lengths);
    uint32_t index = 0;
    while (index < nlen + ndist) {
        if (m_count < kCodeBits) Refill();
        const uint32_t e = codes[m_bits & ((1u << kCodeBits) - 1)];
        if (KindOf(e) == kBad || m_count - m_padding < int(LengthOf(e))) return false;
        Take(int(LengthOf(e)));
        const uint32_t sym = ValueOf(e);
        if (sym < 16) {
            lengths[index++] = uint8_t(sym);
            continue;
        }
        uint8_t len = 0;
        uint32_t rep;
        if (sym == 16) {
            if (index == 0 || !Need(2)) return false;
            len = lengths[index - 1];
            rep = Take(2) + 3;
        } else if (sym == 17) {
            if (!Need(3)) return false;
            rep = Take(3) + 3;
        } else {
            if (!Need(7)) return false;
            rep = Take(7) + 11;
        }
        if (index + rep > nlen + ndist) return false;
        while (rep--) lengths[index++] = len;
    }
    if (lengths[256] == 0) return false;
    if (!Build(m_lit, lengths, int(nlen), kLitBits, m_deflate64 ? LitEntry64 : LitEntry, true) ||
        !Build(m_dist, lengths + nlen, int(ndist), kDistBits, m_deflate64 ? DistEntry64 : DistEntry, true))
        return false;
    return Codes(m_lit.data(), m_dist.data());
}

bool InflateDecoder::Run(const Read &read, const Emit &emit) {
    m_read = &read;
    m_emit = &emit;
    if (!m_in) m_in.reset(new unsigned char[kIn]);
    if (!m_out) m_out.reset(new unsigned char[kOut]);
    m_inPos = m_inEnd = 0;
    m_eof = false;
    m_bits = 0;
    m_count = m_padding = 0;
    m_pos = m_flushed = 0;
    m_wrapped = false;
    static const Fixed fixed = FixedTables(false), fixed64 = FixedTables(true);
    const Fixed &f = m_deflate64 ? fixed64 : fixed;
    for (;;) {
        if (!Need(3)) return false;
        const uint32_t last = Take(1), type = Take(2);
        const bool ok = type == 0   ? Stored()
                        : type == 1 ? Codes(f.lit.data(), f.dist.data())
                        : type == 2 ? Dynamic()
                                    : false;
        if (!ok) return false;
        if (last) return Flush();
    }
}

}  // namespace unzip32
