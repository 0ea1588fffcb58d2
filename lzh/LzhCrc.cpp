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
struct SliceTables {
    uint16_t t[8][256];
    SliceTables() {
        const CrcTable &base = SharedCrcTable();
        for (unsigned i = 0; i < 256; ++i) t[0][i] = base[i];
        for (unsigned k = 1; k < 8; ++k)
            for (unsigned i = 0; i < 256; ++i)
                t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    }
};
}  // namespace

uint16_t UpdateCrc16Fast(uint16_t crc, const void *data, std::size_t length) {
    static const SliceTables s;
    const auto *p = static_cast<const unsigned char *>(data);
    uint32_t c = crc;
    while (length >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= c;  // little-endian: the CRC meets the first two bytes
        c = s.t[7][lo & 0xFF] ^ s.t[6][(lo >> 8) & 0xFF] ^ s.t[5][(lo >> 16) & 0xFF] ^ s.t[4][lo >> 24] ^
            s.t[3][hi & 0xFF] ^ s.t[2][(hi >> 8) & 0xFF] ^ s.t[1][(hi >> 16) & 0xFF] ^ s.t[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    const CrcTable &base = SharedCrcTable();
    while (length--) c = base[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return static_cast<uint16_t>(c);
}
