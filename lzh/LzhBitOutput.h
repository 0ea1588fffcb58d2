// MSB-first bit output into a byte vector.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace lzh {

// Bits gather 32 at a time and bytes a few hundred at a time before they join the vector: the
// vector holds every whole byte written only after Append, and every bit only after Flush.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t> &out) : m_out(out) {}
    // Writes the low n (0..32) bits of v.
    void Put(int n, uint32_t v) {
        m_bits = m_bits << n | (v & ((uint64_t{1} << n) - 1));
        m_count += n;
        if (m_count >= 32) {
            m_count -= 32;
            const uint32_t word = static_cast<uint32_t>(m_bits >> m_count);
            const uint8_t bytes[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                      static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
            std::memcpy(m_held + m_heldBytes, bytes, 4);
            m_heldBytes += 4;
            if (m_heldBytes == kHeld) Release();
        }
    }
    // Appends the first `bits` bits of data (MSB first).
    void Append(const uint8_t *data, std::size_t bits) {
        Settle();
        const std::size_t whole = bits / 8, at = m_out.size();
        m_out.resize(at + whole);
        uint8_t *to = m_out.data() + at;
        if (m_count == 0) {
            std::memcpy(to, data, whole);
        } else {
            // Each eight bytes out: the bits left over and the top of the next eight bytes in.
            const int count = m_count;
            uint64_t left = m_bits;
            std::size_t i = 0;
            for (; i + 8 <= whole; i += 8) {
                uint64_t in;
                std::memcpy(&in, data + i, 8);
                in = __builtin_bswap64(in);
                const uint64_t out = __builtin_bswap64(left << (64 - count) | in >> count);
                std::memcpy(to + i, &out, 8);
                left = in;
            }
            // Then byte by byte.
            uint32_t held = static_cast<uint32_t>(left);
            for (; i < whole; ++i) {
                held = held << 8 | data[i];
                to[i] = static_cast<uint8_t>(held >> m_count);
            }
            m_bits = held;
        }
        if (bits % 8) Put(static_cast<int>(bits % 8), data[bits / 8] >> (8 - bits % 8));
    }
    // Writes the bits left, the last byte filled with zeros.
    void Flush() {
        Settle();
        if (m_count > 0) m_out.push_back(static_cast<uint8_t>(m_bits << (8 - m_count)));
        m_count = 0;
    }
    // Bits written.
    std::size_t Bits() const { return (m_out.size() + m_heldBytes) * 8 + static_cast<std::size_t>(m_count); }

private:
    static constexpr std::size_t kHeld = 256;

    void Release() {
        m_out.insert(m_out.end(), m_held, m_held + m_heldBytes);
        m_heldBytes = 0;
    }
    // Every whole byte into the vector: fewer than 8 bits stay.
    void Settle() {
        Release();
        for (; m_count >= 8; m_count -= 8) m_out.push_back(static_cast<uint8_t>(m_bits >> (m_count - 8)));
    }

    std::vector<uint8_t> &m_out;
    uint64_t m_bits = 0;  // the low m_count bits are to be written (fewer than 32)
    int m_count = 0;
    std::size_t m_heldBytes = 0;
    uint8_t m_held[kHeld];
};

}  // namespace lzh
