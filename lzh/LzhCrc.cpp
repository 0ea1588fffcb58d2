#include "LzhCrc.h"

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
}  // namespace

uint16_t UpdateCrc16Fast(uint16_t crc, const void *data, std::size_t length) {
    const auto &t = g_slices.t;
    const auto *p = static_cast<const unsigned char *>(data);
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
