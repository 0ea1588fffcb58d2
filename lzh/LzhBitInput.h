// MSB-first bit input of the LZH decoders: a 64-bit buffer refilled eight bytes at a time, zero
// bits past the end of the compressed data.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "LzhMethod.h"

namespace lzh {

class BitInput {
public:
    // Zero bytes a stream may run into past its end before it counts as damaged.
    static constexpr uint32_t kPaddingLimit = 64;
    static constexpr std::size_t kBufferSize = 32768;

    BitInput(ByteSource &source, uint64_t packedSize)
        : m_source(source), m_left(packedSize), m_buffer(new uint8_t[kBufferSize + 8]) {
        m_pos = m_end = m_buffer.get();
        Refill();
    }

    // At least 57 valid bits in the buffer afterwards.
    void Refill() {
        if (m_count > 56) return;
        if (m_end - m_pos >= 8) {
            uint64_t v;
            std::memcpy(&v, m_pos, 8);
            m_bits |= __builtin_bswap64(v) >> m_count;
            const int bytes = (64 - m_count) >> 3;
            m_pos += bytes;
            m_count += bytes << 3;
        } else {
            RefillSlow();
        }
    }
    void RefillSlow() {
        while (m_count <= 56) {
            if (m_pos == m_end && !Load()) {
                if (++m_padding > kPaddingLimit) m_exhausted = true;
                m_count += 8;
                continue;
            }
            m_bits |= static_cast<uint64_t>(*m_pos++) << (56 - m_count);
            m_count += 8;
        }
    }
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
        const uint32_t v = Peek(n);
        m_bits <<= n;
        m_count -= n;
        return v;
    }
    uint8_t GetByte() { return static_cast<uint8_t>(Get(8)); }

    // More zero padding was read than a sound stream needs.
    bool Exhausted() const { return m_exhausted; }
    // Bits taken from the zero padding: a stream that needs them ends past its packed data.
    int64_t PaddingBits() const { return int64_t{m_padding} * 8; }
    bool PastEnd() const { return m_exhausted || m_count < PaddingBits(); }
    // The source ended before the stated compressed size.
    bool Truncated() const { return m_truncated; }

    // The decoders keep these in locals inside their loops.
    uint64_t m_bits = 0;  // valid bits at the top
    int m_count = 0;
    const uint8_t *m_pos = nullptr;
    const uint8_t *m_end = nullptr;

private:
    bool Load() {
        if (m_left == 0) return false;
        const std::size_t want = m_left < kBufferSize ? static_cast<std::size_t>(m_left) : kBufferSize;
        const std::size_t got = m_source.Read(m_buffer.get(), want);
        if (got == 0) {
            m_left = 0;
            m_truncated = true;
            return false;
        }
        m_left -= got;
        m_pos = m_buffer.get();
        m_end = m_pos + got;
        return true;
    }

    ByteSource &m_source;
    uint64_t m_left;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_padding = 0;
    bool m_exhausted = false;
    bool m_truncated = false;
};

}  // namespace lzh
