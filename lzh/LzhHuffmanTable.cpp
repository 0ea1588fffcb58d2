#include "LzhHuffmanTable.h"

namespace lzh {

bool MakeHuffmanTable(int nchar, const uint8_t *bitlen, int tableBits, uint32_t *table, uint16_t *left, uint16_t *right,
                      int treeSize) {
    uint32_t count[17] = {}, weight[17], start[18];
    for (int i = 0; i < nchar; ++i) {
        if (bitlen[i] > 16) return false;
        ++count[bitlen[i]];
    }
    start[1] = 0;
    for (int i = 1; i <= 16; ++i) start[i + 1] = start[i] + (count[i] << (16 - i));
    bool empty = true;
    for (int i = 1; i <= 16; ++i)
        if (count[i]) empty = false;
    if (start[17] != (1u << 16) && !empty) return false;

    const int jutbits = 16 - tableBits;
    for (int i = 1; i <= tableBits; ++i) {
        start[i] >>= jutbits;
        weight[i] = 1u << (tableBits - i);
    }
    for (int i = tableBits + 1; i <= 16; ++i) weight[i] = 1u << (16 - i);

    const uint32_t tableSize = 1u << tableBits;
    uint32_t i = empty ? 0 : start[tableBits + 1] >> jutbits;
    for (; i < tableSize; ++i) table[i] = 0;

    int avail = nchar;
    const uint32_t mask = 1u << (15 - tableBits);
    for (int ch = 0; ch < nchar; ++ch) {
        const int len = bitlen[ch];
        if (len == 0) continue;
        const uint32_t nextcode = start[len] + weight[len];
        if (len <= tableBits) {
            if (nextcode > tableSize) return false;
            for (uint32_t k = start[len]; k < nextcode; ++k)
                table[k] = static_cast<uint32_t>(ch) | static_cast<uint32_t>(len) << 16;
        } else {
            uint32_t k = start[len];
            if ((k >> jutbits) >= tableSize) return false;
            uint32_t &slot = table[k >> jutbits];
            if (slot == 0) {
                if (avail >= treeSize) return false;
                right[avail] = left[avail] = 0;
                slot = static_cast<uint32_t>(avail++) | kTreeMark << 16;
            }
            if ((slot >> 16) != kTreeMark) return false;
            uint16_t *p = (k & mask) ? &right[slot & 0xFFFF] : &left[slot & 0xFFFF];
            k <<= 1;
            for (int n = len - tableBits - 1; n > 0; --n) {
                if (*p == 0) {
                    if (avail >= treeSize) return false;
                    right[avail] = left[avail] = 0;
                    *p = static_cast<uint16_t>(avail++);
                }
                if (*p >= treeSize) return false;
                p = (k & mask) ? &right[*p] : &left[*p];
                k <<= 1;
            }
            *p = static_cast<uint16_t>(ch);
        }
        start[len] = nextcode;
    }
    return true;
}

}  // namespace lzh
