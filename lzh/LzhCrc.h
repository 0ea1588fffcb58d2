// CRC-16 of the LZH format (reflected polynomial 0xA001, initial value 0).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

using CrcTable = std::array<uint16_t, 256>;

void MakeCrcTable(CrcTable &table);
// A table made once and shared (read-only).
const CrcTable &SharedCrcTable();
uint16_t UpdateCrc16(const CrcTable &table, uint16_t crc, const void *data, std::size_t length);
// The same, folded by carry-less multiplication where the processor has it (else sixteen bytes at
// a time over tables).
uint16_t UpdateCrc16Fast(uint16_t crc, const void *data, std::size_t length);
