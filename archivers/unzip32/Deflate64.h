// Decoder for Deflate64 (deflate with a 64 KiB window, length code 285 = 3 + 16 extra bits and
// distance codes 30 and 31).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace unzip32 {

class Deflate64Decoder {
public:
    using Read = std::function<std::size_t(unsigned char *, std::size_t)>;  // 0 = no more input
    using Emit = std::function<bool(const unsigned char *, std::size_t)>;   // false = stop
    // True when the final block ended cleanly; false on damaged data, early end or a stop.
    bool Run(const Read &read, const Emit &emit);

private:
    struct Huffman {
        uint16_t count[16];
        uint16_t symbol[320];
    };
    bool Bits(int n, uint32_t &v);
    bool Decode(const Huffman &h, int &sym);
    static bool Build(Huffman &h, const uint8_t *lengths, int n);
    bool Stored();
    bool Codes(const Huffman &lit, const Huffman &dist);
    bool Dynamic();
    bool Put(unsigned char c);
    bool FlushWindow();

    const Read *m_read = nullptr;
    const Emit *m_emit = nullptr;
    std::vector<unsigned char> m_in;
    std::size_t m_inPos = 0, m_inLen = 0;
    uint64_t m_bitBuf = 0;
    int m_bitCount = 0;
    std::vector<unsigned char> m_window;
    std::size_t m_pos = 0, m_flushed = 0;
    bool m_full = false;  // the window has wrapped once
};

}  // namespace unzip32
