// Streaming decoder of bzip2 data (ZIP method 12): the first stream of the input, block by block.
// Huffman codes by a 10-bit table with a limit search for longer codes, a move-to-front list whose
// head is in registers, the inverse Burrows-Wheeler transform over 32-bit entries holding the byte
// in their low 8 bits with the run-length decoding and the block CRC fused into its walk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace unzip32 {

class Bzip2Decoder {
public:
    using Read = std::function<std::size_t(unsigned char *, std::size_t)>;  // 0 = no more input
    using Emit = std::function<bool(const unsigned char *, std::size_t)>;   // false = stop
    Bzip2Decoder();
    ~Bzip2Decoder();
    // True when the first stream ended cleanly with both CRCs right; false on damaged data, early
    // end or a stop.  The block memory (5 bytes per block byte) is kept for the next call.
    bool Run(const Read &read, const Emit &emit);

    struct Table;  // one Huffman code's decoding tables

private:
    void Refill();
    void RefillSlow();
    bool Need(int n);
    uint32_t Take(int n);
    bool Block(uint32_t &crc);
    bool Tables(int alphaSize);
    bool Symbols(int alphaSize, const unsigned char *symbolToByte);
    template <bool kRandomised>
    bool Output(uint32_t &crc);
    bool Flush();

    const Read *m_read = nullptr;
    const Emit *m_emit = nullptr;
    std::unique_ptr<unsigned char[]> m_in, m_out;
    std::size_t m_inPos = 0, m_inEnd = 0;
    bool m_eof = false;
    uint64_t m_bits = 0;  // m_count bits from the top, first bit highest
    int m_count = 0;
    int m_padding = 0;      // zero bits put in after the end of the input
    std::size_t m_pos = 0;  // output bytes in m_out
    uint32_t m_blockMax = 0, m_blockRoom = 0, m_length = 0, m_origin = 0;
    // The block: its bytes as the symbols give them, then in tt the transform's links with a byte
    // in the low 8 bits of each.
    std::unique_ptr<uint8_t[]> m_bytes;
    std::unique_ptr<uint32_t[]> m_tt;
    int m_groups = 0;
    uint32_t m_selectorCount = 0;
    std::unique_ptr<uint8_t[]> m_selectors;
    std::unique_ptr<Table[]> m_tables;
};

}  // namespace unzip32
