#include "Bzip2.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace unzip32 {

namespace {

constexpr std::size_t kIn = 1 << 16;
constexpr int kFastBits = 10, kMaxLength = 20, kMaxGroups = 6, kMaxAlpha = 258, kGroupSize = 50;
// Selectors past this many are read and dropped: some encoders round their count up.
constexpr uint32_t kMaxSelectors = 18002;

// Old encoders put a block that sorted badly through this mask: the byte at each position the table
// counts out has its lowest bit flipped.
constexpr uint16_t kRandom[512] = {
    619, 720, 127, 481, 931, 816, 813, 233, 566, 247, 985, 724, 205, 454, 863, 491, 741, 242, 949, 214, 733, 859, 335,
    708, 621, 574, 73,  654, 730, 472, 419, 436, 278, 496, 867, 210, 399, 680, 480, 51,  878, 465, 811, 169, 869, 675,
    611, 697, 867, 561, 862, 687, 507, 283, 482, 129, 807, 591, 733, 623, 150, 238, 59,  379, 684, 877, 625, 169, 643,
    105, 170, 607, 520, 932, 727, 476, 693, 425, 174, 647, 73,  122, 335, 530, 442, 853, 695, 249, 445, 515, 909, 545,
    703, 919, 874, 474, 882, 500, 594, 612, 641, 801, 220, 162, 819, 984, 589, 513, 495, 799, 161, 604, 958, 533, 221,
    400, 386, 867, 600, 782, 382, 596, 414, 171, 516, 375, 682, 485, 911, 276, 98,  553, 163, 354, 666, 933, 424, 341,
    533, 870, 227, 730, 475, 186, 263, 647, 537, 686, 600, 224, 469, 68,  770, 919, 190, 373, 294, 822, 808, 206, 184,
    943, 795, 384, 383, 461, 404, 758, 839, 887, 715, 67,  618, 276, 204, 918, 873, 777, 604, 560, 951, 160, 578, 722,
    79,  804, 96,  409, 713, 940, 652, 934, 970, 447, 318, 353, 859, 672, 112, 785, 645, 863, 803, 350, 139, 93,  354,
    99,  820, 908, 609, 772, 154, 274, 580, 184, 79,  626, 630, 742, 653, 282, 762, 623, 680, 81,  927, 626, 789, 125,
    411, 521, 938, 300, 821, 78,  343, 175, 128, 250, 170, 774, 972, 275, 999, 639, 495, 78,  352, 126, 857, 956, 358,
    619, 580, 124, 737, 594, 701, 612, 669, 112, 134, 694, 363, 992, 809, 743, 168, 974, 944, 375, 748, 52,  600, 747,
    642, 182, 862, 81,  344, 805, 988, 739, 511, 655, 814, 334, 249, 515, 897, 955, 664, 981, 649, 113, 974, 459, 893,
    228, 433, 837, 553, 268, 926, 240, 102, 654, 459, 51,  686, 754, 806, 760, 493, 403, 415, 394, 687, 700, 946, 670,
    656, 610, 738, 392, 760, 799, 887, 653, 978, 321, 576, 617, 626, 502, 894, 679, 243, 440, 680, 879, 194, 572, 640,
    724, 926, 56,  204, 700, 707, 151, 457, 449, 797, 195, 791, 558, 945, 679, 297, 59,  87,  824, 713, 663, 412, 693,
    342, 606, 134, 108, 571, 364, 631, 212, 174, 643, 304, 329, 343, 97,  430, 751, 497, 314, 983, 374, 822, 928, 140,
    206, 73,  263, 980, 736, 876, 478, 430, 305, 170, 514, 364, 692, 829, 82,  855, 953, 676, 246, 369, 970, 294, 750,
    807, 827, 150, 790, 288, 923, 804, 378, 215, 828, 592, 281, 565, 555, 710, 82,  896, 831, 547, 261, 524, 462, 293,
    465, 502, 56,  661, 821, 976, 991, 658, 869, 905, 758, 745, 193, 768, 550, 608, 933, 378, 286, 215, 979, 792, 961,
    61,  688, 793, 644, 986, 403, 106, 366, 905, 644, 372, 567, 466, 434, 645, 210, 389, 550, 919, 135, 780, 773, 635,
    389, 707, 100, 626, 958, 165, 504, 920, 176, 193, 713, 857, 265, 203, 50,  668, 108, 645, 990, 626, 197, 510, 357,
    358, 850, 858, 364, 936, 638,
};

// CRC-32 with the first bit highest (polynomial 0x04C11DB7), eight bytes a step.
const struct CrcTables {
    uint32_t t[8][256];
    constexpr CrcTables() : t() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k) c = c & 0x80000000u ? c << 1 ^ 0x04C11DB7u : c << 1;
            t[0][i] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (int i = 0; i < 256; ++i) t[k][i] = t[k - 1][i] << 8 ^ t[0][t[k - 1][i] >> 24];
    }
} kCrc;

inline uint32_t Load32(const unsigned char *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t Crc(uint32_t crc, const unsigned char *p, std::size_t n) {
    const auto &t = kCrc.t;
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t a = Load32(p) ^ crc, b = Load32(p + 4);
        crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFF] ^ t[5][(a >> 8) & 0xFF] ^ t[4][a & 0xFF] ^ t[3][b >> 24] ^
              t[2][(b >> 16) & 0xFF] ^ t[1][(b >> 8) & 0xFF] ^ t[0][b & 0xFF];
    }
    for (; n; --n) crc = crc << 8 ^ t[0][(crc >> 24) ^ *p++];
    return crc;
}

inline uint64_t Load64(const unsigned char *p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return __builtin_bswap64(w);
}

}  // namespace

// A canonical code (shorter codes first, equal lengths in symbol order) read from the top of a
// 20-bit peek: codes up to kFastBits long by one lookup, longer ones by the bounds of each length.
struct Bzip2Decoder::Table {
    uint16_t fast[1 << kFastBits];   // symbol << 5 | length; 0: a longer code, or none
    uint32_t limit[kMaxLength + 1];  // peeks below limit[n] and not below limit[n - 1] have n bits
    int32_t offset[kMaxLength + 1];  // (peek >> (20 - n)) + offset[n]: the code's index in perm
    uint16_t perm[kMaxAlpha];

    // False for lengths that promise more codes than there are.
    bool Build(const uint8_t *lengths, int alphaSize) {
        int count[kMaxLength + 1] = {};
        for (int i = 0; i < alphaSize; ++i) count[lengths[i]]++;
        int left = 1;
        for (int n = 1; n <= kMaxLength; ++n) {
            left = left * 2 - count[n];
            if (left < 0) return false;
        }
        uint32_t code = 0, first[kMaxLength + 1] = {};
        int index = 0;
        for (int n = 1; n <= kMaxLength; ++n) {
            first[n] = code;
            offset[n] = index - int32_t(code);
            index += count[n];
            code += uint32_t(count[n]);
            limit[n] = code << (kMaxLength - n);
            code <<= 1;
        }
        int at[kMaxLength + 1];
        for (int n = 1; n <= kMaxLength; ++n) at[n] = offset[n] + int32_t(first[n]);
        std::memset(fast, 0, sizeof fast);
        for (int sym = 0; sym < alphaSize; ++sym) {
            const int n = lengths[sym];
            perm[at[n]++] = uint16_t(sym);
            if (n > kFastBits) continue;
            const uint32_t from = first[n]++ << (kFastBits - n), to = from + (1u << (kFastBits - n));
            for (uint32_t k = from; k < to; ++k) fast[k] = uint16_t(sym << 5 | n);
        }
        return true;
    }
};

Bzip2Decoder::Bzip2Decoder() = default;
Bzip2Decoder::~Bzip2Decoder() = default;

// At least 56 bits in m_bits: one 8-byte load inside the input (the bits it leaves below m_count
// are those that follow, so a later load puts the same bits there), byte by byte at its end, zero
// bytes after the end of the input (counted in m_padding).
inline void Bzip2Decoder::Refill() {
    if (m_inEnd - m_inPos >= 8) {
        m_bits |= Load64(m_data + m_inPos) >> m_count;
        const int take = (63 - m_count) >> 3;
        m_inPos += std::size_t(take);
        m_count += 8 * take;
        return;
    }
    RefillSlow();
}

void Bzip2Decoder::RefillSlow() {
    while (m_count <= 55) {
        if (m_inPos == m_inEnd) {
            if (!m_eof) {
                m_inPos = 0;
                m_inEnd = (*m_read)(m_in.get(), kIn);
                m_eof = m_inEnd == 0;
            }
            if (m_eof) {  // m_inPos stays at the end: BitPos still counts
                m_padding += 8;
                m_count += 8;
                continue;
            }
            if (m_inEnd >= 8) return Refill();
        }
        m_bits |= uint64_t(m_data[m_inPos++]) << (56 - m_count);
        m_count += 8;
    }
}

// n (at most 56) bits there and not past the end of the input.
bool Bzip2Decoder::Need(int n) {
    if (m_count < n) Refill();
    return m_count - m_padding >= n;
}

// n from 1 to 32.
uint32_t Bzip2Decoder::Take(int n) {
    const uint32_t v = uint32_t(m_bits >> (64 - n));
    m_bits <<= n;
    m_count -= n;
    return v;
}

bool Bzip2Decoder::Flush() {
    if (m_pos && !(*m_emit)(m_out.get(), m_pos)) return false;
    m_pos = 0;
    return true;
}

// The selectors and the code lengths of the block's Huffman codes.
bool Bzip2Decoder::Tables(int alphaSize) {
    if (!Need(18)) return false;
    m_groups = int(Take(3));
    const uint32_t selectors = Take(15);
    if (m_groups < 2 || m_groups > kMaxGroups || selectors == 0) return false;
    m_selectorCount = std::min(selectors, kMaxSelectors);
    uint8_t order[kMaxGroups] = {0, 1, 2, 3, 4, 5};
    for (uint32_t i = 0; i < selectors; ++i) {
        // A run of ones ended by a zero: the place of the code among the recently used.
        if (m_count < kMaxGroups + 1) Refill();
        const uint64_t zeros = ~m_bits;
        const int ones = zeros ? __builtin_clzll(zeros) : 64;
        if (ones >= m_groups || m_count - m_padding < ones + 1) return false;
        Take(ones + 1);
        const uint8_t g = order[ones];
        std::memmove(order + 1, order, std::size_t(ones));
        order[0] = g;
        if (i < m_selectorCount) m_selectors[i] = g;
    }
    uint8_t lengths[kMaxAlpha];
    for (int t = 0; t < m_groups; ++t) {
        if (!Need(5)) return false;
        int length = int(Take(5));
        for (int i = 0; i < alphaSize; ++i) {
            // Each length from the one before: 0 ends it, 10 adds one, 11 takes one away.
            for (;;) {
                if (length < 1 || length > kMaxLength) return false;
                if (m_count < 2) Refill();
                if (!(m_bits >> 63)) break;
                length += (m_bits >> 62) & 1 ? -1 : 1;
                m_bits <<= 2;
                m_count -= 2;
            }
            m_bits <<= 1;
            m_count -= 1;
            lengths[i] = uint8_t(length);
        }
        if (m_count < m_padding || !m_tables[t].Build(lengths, alphaSize)) return false;
    }
    return true;
}

// The block's symbols into m_bytes through the runs and the move-to-front list, with the count of
// each byte; then the links of the inverse transform into m_tt.  The bit buffer is kept in locals
// meanwhile: the stores into the block could otherwise be taken to change it.
bool Bzip2Decoder::Symbols(int alphaSize, const unsigned char *symbolToByte) {
    uint8_t *const bytes = m_bytes.get();
    const uint32_t blockMax = m_blockMax;
    const unsigned char *in = m_data;
    uint64_t bits = m_bits;
    int count = m_count;
    std::size_t inPos = m_inPos, inEnd = m_inEnd;
    auto refill = [&] {
        if (inEnd - inPos >= 8) {
            bits |= Load64(in + inPos) >> count;
            const int take = (63 - count) >> 3;
            inPos += std::size_t(take);
            count += 8 * take;
            return;
        }
        m_bits = bits;
        m_count = count;
        m_inPos = inPos;
        RefillSlow();
        bits = m_bits;
        count = m_count;
        inPos = m_inPos;
        inEnd = m_inEnd;
    };
    uint32_t counts[256] = {};
    // The move-to-front list: its first sixteen bytes in two registers (the first lowest), the
    // rest after.
    unsigned char list[256] = {};
    std::memcpy(list, symbolToByte, std::size_t(alphaSize - 2));
    uint64_t head = 0, next8 = 0;
    for (int i = 0; i < 8; ++i) {
        head |= uint64_t(list[i]) << (8 * i);
        next8 |= uint64_t(list[i + 8]) << (8 * i);
    }
    uint8_t tail[240];
    std::memcpy(tail, list + 16, sizeof tail);
    const int end = alphaSize - 1;
    uint32_t n = 0, run = 0, selector = 0;
    int runBit = 0, groupLeft = 0;
    const Table *table = nullptr;
    bool ok = false;
    for (;;) {
        if (groupLeft == 0) {
            if (selector == m_selectorCount || count < m_padding) break;
            table = &m_tables[m_selectors[selector++]];
            groupLeft = kGroupSize;
        }
        --groupLeft;
        if (count < kMaxLength) refill();
        int sym, length;
        const uint32_t e = table->fast[bits >> (64 - kFastBits)];
        if (e) {
            sym = int(e >> 5);
            length = int(e & 31);
        } else {
            const uint32_t peek = uint32_t(bits >> (64 - kMaxLength));
            length = kFastBits + 1;
            while (length <= kMaxLength && peek >= table->limit[length]) ++length;
            if (length > kMaxLength) break;
            sym = table->perm[int32_t(peek >> (kMaxLength - length)) + table->offset[length]];
        }
        bits <<= length;
        count -= length;
        if (sym <= 1) {              // RUNA, RUNB: 1 or 2 times the next power of two
            if (runBit > 20) break;  // longer than any block
            run += uint32_t(sym + 1) << runBit++;
            continue;
        }
        if (run) {
            if (run > blockMax - n) break;
            const uint8_t b = uint8_t(head);
            counts[b] += run;
            std::memset(bytes + n, b, run);
            n += run;
            run = 0;
            runBit = 0;
        }
        if (sym == end) {
            ok = count >= m_padding;
            break;
        }
        if (n == blockMax) break;
        const int at = sym - 1;
        // Bytes 0 to at of a word one place on, the new byte at its start.
        auto shift = [](uint64_t w, int at, uint64_t in) {
            const uint64_t moved = ~uint64_t(0) >> (56 - 8 * at);
            return (w & ~moved) | ((w << 8) & moved) | in;
        };
        uint8_t b;
        if (at < 8) {
            b = uint8_t(head >> (8 * at));
            head = shift(head, at, b);
        } else if (at < 16) {
            b = uint8_t(next8 >> (8 * (at - 8)));
            next8 = shift(next8, at - 8, head >> 56);
            head = head << 8 | b;
        } else {
            b = tail[at - 16];
            std::memmove(tail + 1, tail, std::size_t(at - 16));
            tail[0] = uint8_t(next8 >> 56);
            next8 = next8 << 8 | head >> 56;
            head = head << 8 | b;
        }
        counts[b]++;
        bytes[n++] = b;
    }
    m_bits = bits;
    m_count = count;
    m_inPos = inPos;
    m_inEnd = inEnd;
    if (!ok || m_origin >= n) return false;
    m_length = n;
    uint32_t next[256], sum = 0;
    for (int b = 0; b < 256; ++b) {
        next[b] = sum;
        sum += counts[b];
    }
    // Each byte's place in the sorted order links back to the byte's own place, and carries the byte
    // found there: following the links from the origin gives the block's bytes in order.
    uint32_t *const tt = m_tt.get();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t b = bytes[i];
        tt[next[b]++] = i << 8 | b;
    }
    return true;
}

// The block's bytes in the transform's order, runs of four equal bytes and a count let out, into
// m_out; crc takes in what this block puts there.  The walk waits on each load, and the CRC of each
// byte is worked out meanwhile.
template <bool kRandomised>
bool Bzip2Decoder::Output(uint32_t &crc) {
    const uint32_t *const tt = m_tt.get();
    unsigned char *out = m_out.get();  // Flush may hand the buffer over and put another in its place
    std::size_t o = m_pos;
    uint32_t pos = m_origin, left = m_length, last = 256, same = 0;
    uint32_t toGo = 0, random = 0;
    constexpr std::size_t kLast = kOut - 256;  // room for a run's 255 bytes after any byte up to here
    while (left) {
        if (o > kLast) {
            m_pos = o;
            if (!Flush()) return false;
            out = m_out.get();
            o = 0;
        }
        // As many steps as single bytes fit; after a run's bytes, fewer.
        std::size_t steps = std::min<std::size_t>(left, kLast + 1 - o);
        left -= uint32_t(steps);
        while (steps) {
            --steps;
            const uint32_t e = tt[pos];
            uint32_t b = e & 0xFF;
            pos = e >> 8;
            if (kRandomised) {
                if (toGo == 0) {
                    toGo = kRandom[random];
                    random = (random + 1) & 511;
                }
                if (--toGo == 1) b ^= 1;
            }
            if (same == 4) {  // the count of the run's further bytes
                std::memset(out + o, int(last), b);
                crc = Crc(crc, out + o, b);
                o += b;
                same = 0;
                if (o + steps > kLast + 1) break;
                continue;
            }
            out[o++] = uint8_t(b);
            crc = crc << 8 ^ kCrc.t[0][(crc >> 24) ^ b];  // while the next load is on its way
            same = b == last ? same + 1 : 1;
            last = b;
        }
        left += uint32_t(steps);
    }
    m_pos = o;
    return true;
}

bool Bzip2Decoder::BlockHead(uint32_t &stored, bool &randomised) {
    if (!Need(32)) return false;
    stored = Take(32);
    if (!Need(41)) return false;
    randomised = Take(1);
    m_origin = Take(24);
    const uint32_t used = Take(16);
    unsigned char symbolToByte[256];
    int inUse = 0;
    for (int i = 0; i < 16; ++i) {
        if (!(used & (0x8000u >> i))) continue;
        if (!Need(16)) return false;
        const uint32_t bytes = Take(16);
        for (int j = 0; j < 16; ++j)
            if (bytes & (0x8000u >> j)) symbolToByte[inUse++] = uint8_t(i * 16 + j);
    }
    return inUse && Tables(inUse + 2) && Symbols(inUse + 2, symbolToByte);
}

// crc: the CRC of the block's output.
bool Bzip2Decoder::BlockOutput(bool randomised, uint32_t &crc) {
    uint32_t c = 0xFFFFFFFFu;
    if (!(randomised ? Output<true>(c) : Output<false>(c))) return false;
    crc = ~c;
    return true;
}

bool Bzip2Decoder::Block(uint32_t &crc) {
    bool randomised = false;
    uint32_t made = 0;
    return BlockHead(crc, randomised) && BlockOutput(randomised, made) && made == crc;
}

bool Bzip2Decoder::Reserve(uint32_t blockMax) {
    if (!m_in) m_in.reset(new unsigned char[kIn]);
    if (!m_out) m_out.reset(new unsigned char[kOut]);
    if (!m_tables) m_tables.reset(new Table[kMaxGroups]);
    if (!m_selectors) m_selectors.reset(new uint8_t[kMaxSelectors]);
    m_blockMax = blockMax;
    if (m_blockRoom < m_blockMax) {
        m_tt.reset();  // the old block first: not both at once
        m_bytes.reset();
        m_tt.reset(new (std::nothrow) uint32_t[m_blockMax]);
        m_bytes.reset(new (std::nothrow) uint8_t[m_blockMax]);
        m_blockRoom = m_tt && m_bytes ? m_blockMax : 0;
    }
    return m_blockRoom != 0;
}

// "BZh" and the block size; the block memory for it.
bool Bzip2Decoder::Header() {
    if (!Need(32) || Take(8) != 'B' || Take(8) != 'Z' || Take(8) != 'h') return false;
    const uint32_t level = Take(8) - '0';
    return level >= 1 && level <= 9 && Reserve(level * 100000);
}

void Bzip2Decoder::Attach(const unsigned char *data, std::size_t size, uint64_t bit) {
    m_data = data;
    m_inEnd = size;
    m_inPos = std::size_t(std::min<uint64_t>(bit / 8, size));
    m_eof = true;
    m_bits = 0;
    m_count = m_padding = 0;
    m_pos = 0;
    Refill();
    if (bit % 8) Take(int(bit % 8));
}

bool Bzip2Decoder::Sequential() {
    if (!Header()) return false;
    uint32_t combined = 0;
    for (;;) {
        if (!Need(48)) return false;
        const uint64_t high = Take(24);
        const uint64_t magic = high << 24 | Take(24);
        if (magic == kEndMagic) {
            if (!Need(32)) return false;
            return Take(32) == combined && Flush();
        }
        uint32_t crc = 0;
        if (magic != kBlockMagic || !Block(crc)) return false;
        combined = (combined << 1 | combined >> 31) ^ crc;
    }
}

bool Bzip2Decoder::Run(const Read &read, const Emit &emit, uint64_t packedSize) {
    m_read = &read;
    m_emit = &emit;
    if (!m_in) m_in.reset(new unsigned char[kIn]);
    if (!m_out) m_out.reset(new unsigned char[kOut]);
    bool ok = false;
    if (OnWorkers(packedSize, ok)) return ok;
    m_data = m_in.get();
    m_inPos = m_inEnd = 0;
    m_eof = false;
    m_bits = 0;
    m_count = m_padding = 0;
    m_pos = 0;
    return Sequential();
}

}  // namespace unzip32
