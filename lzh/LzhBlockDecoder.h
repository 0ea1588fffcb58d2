// Decoder of the static-Huffman block methods -lh4- .. -lh7-.
#pragma once
#include <cstdint>
#include <memory>

#include "LzhBitInput.h"
#include "LzhWindow.h"

namespace lzh {

class BlockDecoder {
public:
    // positionCodes, positionBits: NP and PBIT of the method.
    BlockDecoder(int dictionaryBits, int positionCodes, int positionBits);
    ~BlockDecoder();
    BlockDecoder(const BlockDecoder &) = delete;
    BlockDecoder &operator=(const BlockDecoder &) = delete;

    // Decodes until the window is complete: Ok, BadData for a damaged stream, Stopped when the
    // sink refused a chunk. The window's last bytes are left for the caller to flush.
    DecodeStatus Run(BitInput &in, Window &w);

private:
    struct Tables;
    bool ReadBlock(BitInput &in);
    bool ReadPtLen(BitInput &in, int nn, int nbit, int special);
    bool ReadCLen(BitInput &in);

    uint32_t m_dictionarySize;
    int m_np, m_pbit;
    uint32_t m_blockSize = 0;
    std::unique_ptr<Tables> m_tables;
};

}  // namespace lzh
