// MSB-first bit output for the test writers of the picture formats.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace spitest {

class BitWriter {
public:
    // Writes the low count bits of value, the highest first.
    void Put(uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (m_bits % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> (m_bits % 8));
            ++m_bits;
        }
    }
    std::vector<uint8_t> bytes;

private:
    std::size_t m_bits = 0;
};

}  // namespace spitest
