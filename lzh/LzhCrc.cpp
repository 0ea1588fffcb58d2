#include "LzhCrc.h"

#if defined(__x86_64__) || defined(__i386__)
#define LZH_CRC_FOLDS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <cstring>

void MakeCrcTable(CrcTable &table) {
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i;
        for (int j = 0; j < 8; ++j) r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
        table[i] = static_cast<uint16_t>(r);
    }
}

const CrcTable &SharedCrcTable() {
    static const CrcTable table = [] {
        CrcTable t;
        MakeCrcTable(t);
        return t;
    }();
    return table;
}

uint16_t UpdateCrc16(const CrcTable &table, uint16_t crc, const void *data, std::size_t length) {
    const auto *p = static_cast<const unsigned char *>(data);
    unsigned c = crc;
    for (std::size_t i = 0; i < length; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return static_cast<uint16_t>(c);
}

namespace {
// t[k][b]: the CRC of byte b followed by k zero bytes; sixteen bytes take sixteen lookups that
// do not wait on each other.
struct SliceTables {
    uint16_t t[16][256] = {};
    constexpr SliceTables() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = i;
            for (int j = 0; j < 8; ++j) r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
            t[0][i] = static_cast<uint16_t>(r);
        }
        for (unsigned k = 1; k < 16; ++k)
            for (unsigned i = 0; i < 256; ++i)
                t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    }
};
constexpr SliceTables g_slices;

// Sixteen bytes at a time over the slice tables.
uint16_t UpdateCrc16Sliced(uint16_t crc, const unsigned char *p, std::size_t length) {
    const auto &t = g_slices.t;
    uint32_t c = crc;
    while (length >= 16) {
        uint64_t lo, hi;
        std::memcpy(&lo, p, 8);
        std::memcpy(&hi, p + 8, 8);
        // Only the first two bytes meet the running CRC (little-endian): the other fourteen
        // lookups do not wait for it.
        const uint32_t rest =
            (t[13][(lo >> 16) & 0xFF] ^ t[12][(lo >> 24) & 0xFF]) ^
            (t[11][(lo >> 32) & 0xFF] ^ t[10][(lo >> 40) & 0xFF]) ^ (t[9][(lo >> 48) & 0xFF] ^ t[8][lo >> 56]) ^
            (t[7][hi & 0xFF] ^ t[6][(hi >> 8) & 0xFF]) ^ (t[5][(hi >> 16) & 0xFF] ^ t[4][(hi >> 24) & 0xFF]) ^
            (t[3][(hi >> 32) & 0xFF] ^ t[2][(hi >> 40) & 0xFF]) ^ (t[1][(hi >> 48) & 0xFF] ^ t[0][hi >> 56]);
        const uint32_t head = static_cast<uint32_t>(lo) ^ c;
        c = rest ^ t[15][head & 0xFF] ^ t[14][(head >> 8) & 0xFF];
        p += 16;
        length -= 16;
    }
    while (length--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return static_cast<uint16_t>(c);
}

#if defined(LZH_CRC_FOLDS)
// Carry-less multiplication folds the data into 128 bits with the same CRC. The CRC is reflected:
// bit t of sixteen bytes read little-endian is the coefficient of x^(127 - t), so the low half of
// a fold is the high part of the polynomial. x^n mod P, bit d for x^d:
constexpr uint64_t PowerMod(int n) {
    uint32_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000) r ^= 0x18005;  // x^16 + x^15 + x^2 + 1
    }
    return r;
}
// The same reflected into 64 bits (x^d at bit 63 - d). A product of two such halves stands for
// the product times x, so each constant carries one power of x less.
constexpr uint64_t Reflected(uint64_t p) {
    uint64_t r = 0;
    for (int d = 0; d < 16; ++d)
        if (p >> d & 1) r |= uint64_t{1} << (63 - d);
    return r;
}
// The constants that move 128 bits on by `bits` bits: high half by x^(bits + 64), low by x^bits.
constexpr uint64_t kFold512[2] = {Reflected(PowerMod(512 + 64 - 1)), Reflected(PowerMod(512 - 1))};
constexpr uint64_t kFold128[2] = {Reflected(PowerMod(128 + 64 - 1)), Reflected(PowerMod(128 - 1))};

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// At least 64 bytes: four lanes of sixteen bytes folded 64 bytes on, then joined and folded 16
// bytes on; the 16 bytes left have the CRC of all before them.
__attribute__((target("pclmul,sse2"))) uint16_t UpdateCrc16Folded(uint16_t crc, const unsigned char *p,
                                                                  std::size_t length) {
    auto load = [](const unsigned char *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512[1]), static_cast<long long>(kFold512[0]));
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128[1]), static_cast<long long>(kFold128[0]));
    // The running CRC joins the first two bytes.
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(crc)), x1 = load(p + 16), x2 = load(p + 32),
            x3 = load(p + 48);
    p += 64;
    length -= 64;
    for (; length >= 64; p += 64, length -= 64) {
        x0 = Fold(x0, k512, load(p));
        x1 = Fold(x1, k512, load(p + 16));
        x2 = Fold(x2, k512, load(p + 32));
        x3 = Fold(x3, k512, load(p + 48));
    }
    __m128i x = Fold(Fold(Fold(x0, k128, x1), k128, x2), k128, x3);
    for (; length >= 16; p += 16, length -= 16) x = Fold(x, k128, load(p));
    unsigned char rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(rest), x);
    return UpdateCrc16Sliced(UpdateCrc16Sliced(0, rest, 16), p, length);
}
#endif
}  // namespace

uint16_t UpdateCrc16Fast(uint16_t crc, const void *data, std::size_t length) {
    const auto *p = static_cast<const unsigned char *>(data);
#if defined(LZH_CRC_FOLDS)
    static const bool folds = [] {
        unsigned a, b, c, d;
        return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL);
    }();
    if (length >= 64 && folds) return UpdateCrc16Folded(crc, p, length);
#endif
    return UpdateCrc16Sliced(crc, p, length);
}
