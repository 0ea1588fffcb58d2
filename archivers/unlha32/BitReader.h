// MSB-first bit input over a ByteSource; zero bits past the end of the data.
#pragma once
#include <cstdint>
#include <cstring>

#include "LhaMethods.h"

namespace unlha {

class BitReader {
public:
    BitReader(ByteSource &src, uint64_t limit) : m_src(src), m_left(limit) { Refill(); }

    // Top n (1..32) bits without consuming them.
    uint32_t Peek(int n) {
        if (m_count < n) Refill();
        return static_cast<uint32_t>(m_bits >> (64 - n));
    }
    void Skip(int n) {
        if (m_count < n) Refill();
        m_bits <<= n;
        m_count -= n;
    }
    uint32_t Get(int n) {
        if (n == 0) return 0;
        uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    uint8_t GetByte() { return static_cast<uint8_t>(Get(8)); }
    // Bytes consumed beyond the end of the input (into the zero padding).
    uint64_t Overrun() const { return m_overrun > static_cast<uint64_t>(m_count / 8) ? m_overrun - m_count / 8 : 0; }

private:
    void Refill() {
        while (m_count <= 56) {
            uint8_t b;
            if (m_pos < m_len) {
                b = m_buf[m_pos++];
            } else if (Fill()) {
                b = m_buf[m_pos++];
            } else {
                b = 0;
                ++m_overrun;
            }
            m_bits |= static_cast<uint64_t>(b) << (56 - m_count);
            m_count += 8;
        }
    }
    bool Fill() {
        if (m_left == 0) return false;
        std::size_t want = m_left < sizeof m_buf ? static_cast<std::size_t>(m_left) : sizeof m_buf;
        std::size_t got = m_src.Read(m_buf, want);
        if (got == 0) {
            m_left = 0;
            m_truncated = true;
            return false;
        }
        m_left -= got;
        m_pos = 0;
        m_len = got;
        return true;
    }

public:
    bool m_truncated = false;  // the source ended before the stated size

private:
    ByteSource &m_src;
    uint64_t m_left;
    uint8_t m_buf[65536];
    std::size_t m_pos = 0, m_len = 0;
    uint64_t m_bits = 0;
    int m_count = 0;
    uint64_t m_overrun = 0;
};

}  // namespace unlha
