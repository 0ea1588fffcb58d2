/*
 * Computes the CRC four bytes at a time from tables built at compile time, then takes the last 0
 * to 3 bytes singly. The caller passes in the running value, so data may come in pieces.
 */
#include "Crc16.h"

#include <array>

namespace unlha {
namespace {

using Tables = std::array<std::array<uint16_t, 256>, 4>;

constexpr Tables MakeTables() {
    Tables t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
        t[0][i] = c;
    }
    // t[k][i] is the CRC of byte i followed by k zero bytes, so four lookups can be XORed.
    for (unsigned i = 0; i < 256; ++i)
        for (int k = 1; k < 4; ++k)
            t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

uint16_t Crc16(uint16_t crc, const uint8_t *p, std::size_t n) {
    const auto &t = kTables;
    while (n >= 4) {
        uint32_t v = crc ^ (p[0] | (p[1] << 8));
        crc = static_cast<uint16_t>(t[3][v & 0xFF] ^ t[2][(v >> 8) & 0xFF] ^ t[1][p[2]] ^ t[0][p[3]]);
        p += 4;
        n -= 4;
    }
    while (n--) crc = static_cast<uint16_t>(t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8));
    return crc;
}

}  // namespace unlha
