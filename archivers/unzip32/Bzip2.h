// Streaming decoder of bzip2 data (ZIP method 12): the first stream of the input, block by block.
// Huffman codes by a 10-bit table with a limit search for longer codes, a move-to-front list whose
// head is in registers, the inverse Burrows-Wheeler transform over 32-bit entries holding the byte
// in their low 8 bits with the run-length decoding and the block CRC fused into its walk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace unzip32 {

class Bzip2Decoder {
public:
    static constexpr uint64_t kBlockMagic = 0x314159265359, kEndMagic = 0x177245385090;  // 48 bits each
    using Read = std::function<std::size_t(unsigned char *, std::size_t)>;               // 0 = no more input
    using Emit = std::function<bool(const unsigned char *, std::size_t)>;                // false = stop
    Bzip2Decoder();
    ~Bzip2Decoder();
    // True when the first stream ended cleanly with both CRCs right; false on damaged data, early
    // end or a stop.  The block memory (5 bytes per block byte) is kept for the next call.
    // packedSize, where known, is the length of the input: a large one that fits in memory has its
    // blocks decoded on worker threads when there are cores for them (TANSU_BZIP2_THREADS, when
    // set, gives the number of workers instead and takes any size, for measuring and tests; 0: one
    // thread).  emit is called on the calling thread only.
    bool Run(const Read &read, const Emit &emit, uint64_t packedSize = 0);

    struct Table;     // one Huffman code's decoding tables
    struct Parallel;  // the blocks of one stream on worker threads

private:
    static constexpr std::size_t kOut = 1 << 18;  // output buffer

    // False where the input is decoded on this thread; else true, ok the result.
    bool OnWorkers(uint64_t packedSize, bool &ok);
    bool Reserve(uint32_t blockMax);
    bool Header();
    // The input all in memory, from bit `bit` on (zero bits after its end, as after a stream's).
    void Attach(const unsigned char *data, std::size_t size, uint64_t bit);
    uint64_t BitPos() const { return uint64_t(m_inPos) * 8 + uint64_t(m_padding) - uint64_t(m_count); }
    bool BlockHead(uint32_t &stored, bool &randomised);
    bool BlockOutput(bool randomised, uint32_t &crc);
    bool Sequential();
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
    const unsigned char *m_data = nullptr;  // the input bytes being read: m_in, or all of them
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
    std::vector<std::unique_ptr<Bzip2Decoder>> m_helpers;  // the workers' block memory, while a stream is decoded
};

}  // namespace unzip32
