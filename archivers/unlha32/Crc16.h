// CRC-16 of LZH archives (reflected polynomial 0xA001, initial value 0).
#pragma once
#include <cstddef>
#include <cstdint>

namespace unlha {

uint16_t Crc16(uint16_t crc, const uint8_t *data, std::size_t size);

}  // namespace unlha
