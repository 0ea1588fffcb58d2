// MSB-first bit output into a byte vector.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace lzh {

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t> &out) : m_out(out) {}
    // Writes the low n (0..32) bits of v.
    void Put(int n, uint32_t v) {
        if (n == 0) return;
        m_bits = (m_bits << n) | (v & ((n == 32) ? 0xFFFFFFFFu : ((1u << n) - 1)));
        m_count += n;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.push_back(static_cast<uint8_t>(m_bits >> m_count));
        }
    }
    // Appends the first `bits` bits of data (MSB first).
    void Append(const uint8_t *data, std::size_t bits) {
        const std::size_t whole = bits / 8, at = m_out.size();
        m_out.resize(at + whole);
        uint8_t *to = m_out.data() + at;
        if (m_count == 0) {
            std::memcpy(to, data, whole);
        } else {
            // Each byte out: the bits left over and the top of the next byte in.
            uint32_t held = static_cast<uint32_t>(m_bits);
            for (std::size_t i = 0; i < whole; ++i) {
                held = held << 8 | data[i];
                to[i] = static_cast<uint8_t>(held >> m_count);
            }
            m_bits = held;
        }
        if (bits % 8) Put(static_cast<int>(bits % 8), data[bits / 8] >> (8 - bits % 8));
    }
    void Flush() {
        if (m_count > 0) m_out.push_back(static_cast<uint8_t>(m_bits << (8 - m_count)));
        m_count = 0;
    }
    std::size_t Size() const { return m_out.size(); }
    std::size_t Bits() const { return m_out.size() * 8 + static_cast<std::size_t>(m_count); }

private:
    std::vector<uint8_t> &m_out;
    uint64_t m_bits = 0;
    int m_count = 0;
};

}  // namespace lzh
