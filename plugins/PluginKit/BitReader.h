// Bounded reader of a bit stream, most significant bit of each byte first. Reading past the
// end yields zero bits and marks the reader as overrun; decoders test Overrun() and refuse
// the data, so no loop over the stream runs longer than its data.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pluginkit {

class BitReader {
public:
    BitReader(const uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    unsigned Bit() {
        if (m_pos >= m_size) {
            m_overrun = true;
            return 0;
        }
        unsigned bit = (m_data[m_pos] >> (7 - m_bit)) & 1u;
        if (++m_bit == 8) {
            m_bit = 0;
            ++m_pos;
        }
        return bit;
    }
    // count <= 32
    uint32_t Bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = (value << 1) | Bit();
        return value;
    }
    bool Overrun() const { return m_overrun; }

private:
    const uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    int m_bit = 0;
    bool m_overrun = false;
};

// Bounded byte reader with the same overrun rule.
class ByteReader {
public:
    ByteReader(const uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() {
        if (m_pos >= m_size) {
            m_overrun = true;
            return 0;
        }
        return m_data[m_pos++];
    }
    bool Overrun() const { return m_overrun; }

private:
    const uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_overrun = false;
};

}  // namespace pluginkit
