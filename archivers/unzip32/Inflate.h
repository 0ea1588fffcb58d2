// Streaming decoder of deflate data (members too large to decode whole) and of Deflate64 (a 64 KiB
// window, length code 285 = 3 + 16 extra bits, distance codes 30 and 31): table lookups of whole
// codes, a 64-bit bit buffer, and a 256 KiB circular window handed on as it fills.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace unzip32 {

class InflateDecoder {
public:
    using Read = std::function<std::size_t(unsigned char *, std::size_t)>;  // 0 = no more input
    using Emit = std::function<bool(const unsigned char *, std::size_t)>;   // false = stop
    explicit InflateDecoder(bool deflate64 = false) : m_deflate64(deflate64) {}
    // True when the final block ended cleanly; false on damaged data, early end or a stop.
    bool Run(const Read &read, const Emit &emit);

private:
    void Refill();
    void RefillSlow();
    bool Need(int n);
    uint32_t Take(int n);
    bool Stored();
    bool Dynamic();
    bool Codes(const uint32_t *lit, const uint32_t *dist);
    int Fast(const uint32_t *lit, const uint32_t *dist);
    bool Copy(uint32_t distance, uint32_t length);
    bool Flush();

    bool m_deflate64;
    const Read *m_read = nullptr;
    const Emit *m_emit = nullptr;
    std::unique_ptr<unsigned char[]> m_in, m_out;
    std::size_t m_inPos = 0, m_inEnd = 0;
    bool m_eof = false;
    uint64_t m_bits = 0;
    int m_count = 0;    // bits in m_bits
    int m_padding = 0;  // zero bits put in after the end of the input (the top of m_bits)
    std::size_t m_pos = 0, m_flushed = 0;
    bool m_wrapped = false;
    std::vector<uint32_t> m_lit, m_dist, m_codes;
};

}  // namespace unzip32
